// The Native API entry points the platform looks up in the add-in library.
#pragma once
#include "addin1c/nativeapi/component_base.h"

#define PLIX1C_EXPORT __attribute__((visibility("default")))

extern "C" {
PLIX1C_EXPORT long GetClassObject(const WCHAR_T* name, IComponentBase** component);
PLIX1C_EXPORT long DestroyObject(IComponentBase** component);
PLIX1C_EXPORT const WCHAR_T* GetClassNames();
PLIX1C_EXPORT int SetPlatformCapabilities(int capabilities);
}
