// Задание "registration": регистрация ККТ с новым ФН.

function validateTask(task) {
    return registration.validateTask(task, Plix.LIBPLIX_FNOP_REGISTRATION);
}

function execute(task) {
    return registration.execute(task, Plix.LIBPLIX_FNOP_REGISTRATION);
}
