// The plain globals every script context offers besides `Plix`: ToUInt32,
// ToUInt16 and sleep, and the small file interface (`File` with FileOpen,
// FileClose, FileWrite, FileReadLine, FileReadAll, RemoveFile, RenameFile).
// Host file errors are values (-1 or null), never exceptions.
#pragma once

#include <cstdio>

#include <duktape.h>

namespace Plix10::Scripts {

// Engine code: call inside a protected call.
void createUtils(duk_context* context);
void createFileObject(duk_context* context);
// Calls createFileObject first.
void createFileRoutine(duk_context* context);

// The stream of the File at the index; null when it has none.
FILE* getFileDescriptor(duk_context* context, duk_idx_t index);

}  // namespace Plix10::Scripts
