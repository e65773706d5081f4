/*
 * Drives the built add-in through one whole life: load, create, initialise, call methods by
 * number, destroy. Texts returned by the component are freed here through the same memory manager
 * it was given.
 */
#include "tests/host1c/addin_host.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/host1c/recording_memory_manager.h"

namespace Host1C {
namespace {

// The platform's way: the library by path, the component by class name, and
// every text the component hands back freed through the host's allocator.
TEST(AddInHost, DrivesTheComponentThroughItsInterfaceViews) {
  // Set before the library is opened, so the folder is already in place whenever the library looks
  // for it.
  setenv("PLIX10_INSTALL_DIR", PLIX_FAKE_DRIVER_FOLDER, 1);
  AddInLibrary library(PLIX_ADDIN_LIBRARY);
  ASSERT_TRUE(library.loaded()) << library.error();
  EXPECT_EQ(library.classNames(), L"QUEN_KKT_1C_V10_X");
  EXPECT_EQ(library.create(L"other"), nullptr);
  IComponentBase* component = library.create(L"QUEN_KKT_1C_V10_X");
  ASSERT_NE(component, nullptr);
  {
    // The component receives the addresses of both objects, so it is destroyed before this block
    // ends and they go away.
    RecordingMemoryManager memory;
    HostConnection connection;
    IInitDoneBase* init = component;
    ILanguageExtenderBase* language = component;
    EXPECT_TRUE(init->setMemManager(&memory));
    EXPECT_TRUE(init->Init(&connection));

    WCHAR_T* name = nullptr;
    EXPECT_TRUE(language->RegisterExtensionAs(&name));
    EXPECT_EQ(wideString(name), L"QUEN_KKT_1C_V10_X");
    void* block = name;
    memory.FreeMemory(&block);

    tVariant result = typedVariant(VTYPE_EMPTY);
    tVariant params[2] = {typedVariant(VTYPE_EMPTY), typedVariant(VTYPE_EMPTY)};
    EXPECT_TRUE(language->CallAsFunc(5, &result, params, 1));
    ASSERT_EQ(params[0].vt, VTYPE_PWSTR);
    EXPECT_EQ(wideString(params[0].pwstrVal), L"QUEN_KKT_1C_V10_X#0");
    // Copies the variant, not its text: both point to one block. The copy keeps that pointer while
    // params[0] is overwritten, and the block is freed once, through id.
    tVariant id = params[0];

    // A parameter of the wrong variant type gives the getter's text.
    params[0] = typedVariant(VTYPE_I2);
    // The call itself succeeds; the refusal is in the result, and method 2 then gives its code and
    // text.
    EXPECT_TRUE(language->CallAsFunc(6, &result, params, 1));
    EXPECT_FALSE(result.boolValue);
    EXPECT_TRUE(language->CallAsFunc(2, &result, params, 1));
    EXPECT_EQ(result.int32Value, 999);
    EXPECT_FALSE(wideString(params[0].pwstrVal).empty());
    block = params[0].pwstrVal;
    memory.FreeMemory(&block);

    params[0] = id;
    EXPECT_TRUE(language->CallAsFunc(6, &result, params, 1));
    block = id.pwstrVal;
    memory.FreeMemory(&block);
    EXPECT_EQ(library.destroy(&component), 0);
  }
  EXPECT_EQ(component, nullptr);
}

}  // namespace
}  // namespace Host1C
