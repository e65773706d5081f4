// Задание "getParametersLayout": раскладка настроек ККТ для интерфейса
// пользователя, как её хранит драйвер.
function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_MAPPING_KEY, 'GuiParametersMapping');
    if (Plix.utilMapping() < 0) return Plix.error();
    return Plix.ok(JSON.parse(Plix.getParamString(Plix.LIBPLIX_PARAM_MAPPING_VALUE)));
}
