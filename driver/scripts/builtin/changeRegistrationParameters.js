// Задание "changeRegistrationParameters": перерегистрация с изменёнными параметрами.

function validateTask(task) {
    return registration.validateTask(task, Plix.LIBPLIX_FNOP_CHANGE_PARAMETERS);
}

function execute(task) {
    return registration.execute(task, Plix.LIBPLIX_FNOP_CHANGE_PARAMETERS);
}
