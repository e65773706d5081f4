// Встроенный тестовый скрипт: задача "probe".
var runs = (typeof runs === 'number' ? runs : 0) + 1;
var lib = require('plix10_probe_lib');
var scratch = 1;

function validateTask(task) {
    if (typeof task.n !== 'number') return new Result(501, 'Поле "n" должно быть числом');
    return new Result(0, '');
}

function execute(task) {
    return new Result(0, '', {twice: lib.twice(task.n), runs: runs, deletable: delete scratch, text: lib.mark});
}
