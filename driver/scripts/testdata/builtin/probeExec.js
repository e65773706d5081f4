// Параметры: {"v": число}.
return require('plix10_probe_lib').twice(__scriptParams.v) + ' ' + require('plix10_probe_lib').mark;
