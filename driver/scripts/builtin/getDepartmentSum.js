// Задание "getDepartmentSum": суммы по секциям 1-5 для каждого типа чека.
var RECEIPT_TYPES = require('plix10_utils').RECEIPT_TYPES;

function execute(task) {
    var sums = {};
    var names = RECEIPT_TYPES.keyOrder;
    for (var department = 1; department <= 5; ++department) {
        var byType = {};
        for (var i = 0; i < names.length; ++i) {
            Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_DEPARTMENT_SUM);
            Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, RECEIPT_TYPES[names[i]]);
            Plix.setParam(Plix.LIBPLIX_PARAM_DEPARTMENT, department);
            if (Plix.queryData() < 0) return Plix.error();
            byType[names[i]] = Plix.getParamDouble(Plix.LIBPLIX_PARAM_SUM);
        }
        sums['department' + department] = byType;
    }
    return Plix.ok({departmentSum: sums});
}
