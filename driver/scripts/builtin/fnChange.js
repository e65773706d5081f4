// Задание "fnChange": перерегистрация после замены ФН.

function validateTask(task) {
    return registration.validateTask(task, Plix.LIBPLIX_FNOP_CHANGE_FN);
}

function execute(task) {
    return registration.execute(task, Plix.LIBPLIX_FNOP_CHANGE_FN);
}
