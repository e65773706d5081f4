// Reading and writing a handle's values through the exported C functions, as
// any caller of the library does: the JSON tasks and the script bridge use
// these, so their calls carry the C interface's busy count, logging and
// error capture. Each takes the handle as the untyped value the C functions
// take. None throws for a value that is missing; they answer what the C
// function answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Plix10::Utils {

int getErrorCode(void* handle);
std::wstring getErrorDescription(void* handle);
std::wstring getErrorRecommendation(void* handle);
std::wstring getSettings(void* handle);
std::wstring getSingleSetting(void* handle, const std::wstring& name);

// Output parameters by id.
std::wstring getString(void* handle, int id);
std::vector<uint8_t> getByteArray(void* handle, int id);
unsigned int getInt(void* handle, int id);
double getDouble(void* handle, int id);
bool getBool(void* handle, int id);
bool isParamAvailable(void* handle, int id);

// Input parameters; an empty text or byte array sets nothing.
void setStringAttribute(void* handle, int id, const std::wstring& text);
void setByteArrayAttribute(void* handle, int id, const uint8_t* bytes, int length);
void setByteArrayAttribute(void* handle, int id, const std::vector<uint8_t>& bytes);

// Empty when the device can merge positions; otherwise why not.
std::wstring validateMergePositionsSupport(void* handle);

}  // namespace Plix10::Utils
