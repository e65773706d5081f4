function execute(task) {
    return require('plix10_probe_lib').fail(task.why);
}
