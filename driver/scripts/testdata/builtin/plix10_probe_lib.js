// A raw literal's end mark must not cut the text short: )" and )plix" stay.
var base = require('./plix10_probe_base');
exports.twice = function (x) { return base.add(x, x); };
exports.mark = 'готово )" ' + ")plix\"";
exports.fail = function (why) {
    throw new Error('сбой: ' + why);
};
