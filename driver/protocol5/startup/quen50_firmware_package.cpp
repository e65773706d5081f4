// The firmware operation: a bare image is loaded as it is; a package (a ZIP
// archive with the manifest "files.json") is checked whole against the
// register before anything is written, then its images for this register
// are loaded one by one, each followed by a wait for the register.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/boot_loader_block.h"
#include "driver/protocol5/startup/decimal_text.h"
#include "driver/protocol5/startup/firmware_manifest.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"
#include "driver/utils/zip_file.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kFirmwarePackageLogTag = "FiscalPrinter";
constexpr int kDefaultTimeoutSeconds = 300;
const char* const kManifestName = "files.json";

std::wstring wide(const std::string& utf8) { return Utils::Encodings::to_wchar(utf8, Utils::Encodings::Utf8); }

// The log gets the exact reason, while the caller gets the error code with an empty text. It never
// returns, so the checks that call it need no return of their own.
[[noreturn]] void badPackage(const std::wstring& logLine) {
  Logger::instance().error(kFirmwarePackageLogTag, L"%ls", logLine.c_str());
  throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
}

// Only a regular file is an image or a package: a folder opens on this
// system, a pipe would hold the call until some writer came and a device
// may never end.
void requireRegularFile(const std::string& name) {
  // With an error code passed in, a path that is missing or cannot be examined gives false instead
  // of a filesystem exception, so the caller sees the same error as for a folder.
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
}

// The file's size bounds the read; no load area is longer than 4 GiB.
std::vector<uint8_t> readBareImage(const std::string& name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  if (error || size > std::numeric_limits<uint32_t>::max()) throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
  std::ifstream file(name, std::ios::binary);
  std::vector<uint8_t> image(static_cast<size_t>(size));
  // A file that could not be opened, or that became shorter after its size was taken, fails here,
  // so a partly filled buffer is never returned as an image.
  if (!file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size())))
    throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
  return image;
}

// What selects the manifest entry. A number stays 0 when the version answer has no field for it.
struct RegisterIdentity {
  int64_t projectId = 0;
  int64_t deviceNumber = 0;
};

}  // namespace

void Quen50FiscalPrinter::flashFirmware(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const std::wstring path = requiredParam(in, LIBPLIX_PARAM_FILENAME).asString();
  const Utils::Property* dataType = lastParam(in, LIBPLIX_PARAM_DATA_TYPE);
  const Utils::Property* waitForReboot = lastParam(in, LIBPLIX_PARAM_WAIT_FOR_REBOOT);
  const Utils::Property* timeout = lastParam(in, LIBPLIX_PARAM_TIMEOUT);
  const bool wait = waitForReboot ? waitForReboot->asBool() : true;

  const std::string name = Utils::Encodings::wstr_to_utf8(path);
  requireRegularFile(name);
  // A name without a dot counts as its own extension, so a file called just "zip" is a package
  // too. The comparison below is case-sensitive: "FW.ZIP" is loaded as a bare image.
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  if (extension == "zip") {
    flashPackage(path, wait, timeout ? static_cast<int>(timeout->asInteger()) : kDefaultTimeoutSeconds);
    return;
  }
  // The data type matters for a bare image only; the timeout is used for packages only.
  doFlashFirmware(readBareImage(name), dataType ? static_cast<int>(dataType->asInteger()) : 0, wait);
}

void Quen50FiscalPrinter::flashPackage(const std::wstring& path, bool waitForReboot, int timeoutSeconds) {
  Utils::ZipFile archive(path);
  bool opened = false;
  // The archive may report failure by its result or by an exception; both become the same file
  // error for the caller.
  try {
    opened = archive.open();
  } catch (const Utils::Exception&) {
    opened = false;
  }
  if (!opened) throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");

  const Utils::ZipFile::ZipFileInfo manifestEntry = archive.findFile(wide(kManifestName));
  // A search that found nothing is recognised by the name of the returned entry, not by an
  // exception. The images below are checked the same way.
  if (manifestEntry.name != kManifestName) badPackage(L"Некорректный состав архива: не найден файл files.json");
  std::vector<uint8_t> manifestText;
  if (!archive.fileToBuffer(manifestEntry, manifestText)) {
    badPackage(L"Некорректный состав архива: не удалось распаковать файл files.json");
  }
  const std::optional<FirmwareManifest> manifest =
      parseFirmwareManifest(std::string_view(reinterpret_cast<const char*>(manifestText.data()), manifestText.size()));
  if (!manifest) badPackage(L"Некорректный состав архива: не удалось прочитать файл files.json, неверный формат");

  // The register says what it is: its boot loader, else "22".
  RegisterIdentity identity;
  // Error "not supported" from either boot query, or a block that cannot be parsed, leads to the
  // version answer instead. Any other error, such as a lost connection, ends the operation before
  // a write.
  try {
    queryBoot(0xE4, '1', Utils::CmdBuf(), 0, 0);
    const std::optional<BootLoaderBlock> block = parseBootLoaderBlock(queryBoot(0xE4, '3', {}, 0, 0).buffer());
    if (!block) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
    identity = {block->projectId, block->deviceNumber};
  } catch (const Utils::Exception& error) {
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
    const std::vector<std::wstring> versions = doGetFirmwareVersions();
    // Field 0 is the device number and field 1 the project, the reverse of the order in which
    // RegisterIdentity holds them. A short answer leaves 0 for what it lacks.
    identity.deviceNumber = versions.size() > 0 ? decimalOrZero(versions[0]) : 0;
    identity.projectId = versions.size() > 1 ? decimalOrZero(versions[1]) : 0;
  }
  const FirmwareManifestEntry* entry = selectManifestEntry(*manifest, identity.projectId, identity.deviceNumber);
  if (!entry) {
    throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND,
                           L"Некорректный состав архива: не удалось найти прошивки для данной модели ККТ");
  }

  for (const std::string& imagePath : entry->paths) {
    const Utils::ZipFile::ZipFileInfo found = archive.findFile(wide(imagePath));
    // An empty path is refused on its own, since comparing names alone could match it with a
    // nameless result.
    if (imagePath.empty() || found.name != imagePath) {
      badPackage(L"Некорректный состав архива: не удалось найти в архиве файл " + wide(imagePath));
    }
    std::vector<uint8_t> image;
    if (!archive.fileToBuffer(found, image)) {
      badPackage(L"Некорректный состав архива: не удалось распаковать файл " + wide(imagePath));
    }
    Logger::instance().info(kFirmwarePackageLogTag, L"Начинам прошивку %ls", wide(imagePath).c_str());
    // Type 0 is the main firmware, which counts when the register has no boot loader and the image
    // goes over the system channel.
    doFlashFirmware(image, 0, waitForReboot);
    // Runs whatever waitForReboot says, as that flag governs only the wait inside doFlashFirmware.
    // The next image begins with a query to the boot loader, so the register has to answer again
    // first.
    waitAfterPackageImage(timeoutSeconds);
  }
  // Reached only when the register came back after the last image; a failure on the way leaves by
  // exception and skips it.
  link_->needReinit();
}

void Quen50FiscalPrinter::waitAfterPackageImage(int timeoutSeconds) {
  Logger& log = Logger::instance();
  pause(firmwareTimings_.packageImageSettle);
  log.info(kFirmwarePackageLogTag, L"Восстанавливаем связь после перепрошивки...");
  // Multiplied in 64 bits, because a large timeout would overflow an int. With secondMs at 1000,
  // the default 300 gives 300000, and 3000000 gives 3000000000, which the next line cuts to
  // 2147483647. Zero or a negative timeout gives an empty window.
  const int64_t limit = timeoutSeconds > 0 ? int64_t{timeoutSeconds} * firmwareTimings_.secondMs : 0;
  const uint32_t window = limit > UINT32_MAX / 2 ? UINT32_MAX / 2 : static_cast<uint32_t>(limit);
  // A result of 0 means that no register was found within the window.
  const int found = waitForRegister(window, firmwareTimings_.packageRetryPause);
  if (found == 0)
    throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"Не удалось восстановить связь с ККТ после перепрошивки");
}

}  // namespace Plix10::FiscalPrinter::Quen
