// Задание "closeArchive": закрытие архива ФН.

function validateTask(task) {
    return registration.validateTask(task, Plix.LIBPLIX_FNOP_CLOSE_ARCHIVE);
}

function execute(task) {
    return registration.execute(task, Plix.LIBPLIX_FNOP_CLOSE_ARCHIVE);
}
