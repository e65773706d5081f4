// The add-in library: the component layer, linked whole, is all it holds.
// Its exports are the ones the version script lists.
#include "addin1c/component/exports.h"
