// Задание "getMcu": контроллер и микросхемы памяти ККТ.
function validateTask(task) {
    return Plix.ok();
}

function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_MCU_INFO);
    if (Plix.queryData() < 0) return Plix.error();
    return Plix.ok({
        mcu: {
            sn: Plix.getParamString(Plix.LIBPLIX_PARAM_MCU_SN),
            partId: Plix.getParamString(Plix.LIBPLIX_PARAM_MCU_PART_ID),
            partName: Plix.getParamString(Plix.LIBPLIX_PARAM_MCU_PART_NAME)
        },
        printer: {driverName: Plix.getParamString(Plix.LIBPLIX_PARAM_PRINTER_DRIVER_NAME)},
        dataFlash: {
            jedecId: Plix.getParamInt(Plix.LIBPLIX_PARAM_DATAFLASH_JEDEC_ID),
            name: Plix.getParamString(Plix.LIBPLIX_PARAM_DATAFLASH_NAME),
            size: Plix.getParamInt(Plix.LIBPLIX_PARAM_DATAFLASH_SIZE)
        },
        framEeprom: {
            name: Plix.getParamString(Plix.LIBPLIX_PARAM_FRAM_EEPROM_NAME),
            size: Plix.getParamInt(Plix.LIBPLIX_PARAM_FRAM_EEPROM_SIZE)
        }
    });
}
