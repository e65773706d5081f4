// Задание "getStepResource": общий счётчик шагов механизма подмотки.
function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_STEP_RESOURCE);
    Plix.setParam(Plix.LIBPLIX_PARAM_COUNTER_TYPE, Plix.LIBPLIX_CT_ROLLUP);
    Plix.setParam(Plix.LIBPLIX_PARAM_STEP_COUNTER_TYPE, Plix.LIBPLIX_SCT_OVERALL);
    if (Plix.queryData() < 0) return Plix.error();
    return Plix.ok({stepCounter: {rollupOverall: Plix.getParamInt(Plix.LIBPLIX_PARAM_COUNT)}});
}
