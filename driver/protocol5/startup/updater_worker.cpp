/*
 * Runs the updater's rounds and its HTTP exchanges with the update server. A round connects, has
 * the backend describe the register, posts the registration, stores an offered firmware and, when
 * told to install, calls the backend with the other threads locked out. The cache folder is the
 * link between storing and installing: the round fills it, isNeedUpdateFW and getFW read it, and
 * finishUpdate empties it. Each request uses its connection once, so status reports open their
 * own.
 */
#include "driver/protocol5/startup/updater_worker.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include <json/value.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/platform/file_replace.h"
#include "driver/platform/os_files.h"
#include "driver/platform/os_utils.h"
#include "driver/protocol5/startup/firmware_image_codec.h"
#include "driver/protocol5/startup/http_answer.h"
#include "driver/protocol5/startup/updater_protocol.h"
#include "driver/utils/base64.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kReadTimeout = 5000;
constexpr int kReadPiece = 256;
// A firmware in Base64 would otherwise go whole into the log.
constexpr size_t kLoggedAnswerBytes = 512;
// Has to stay equal to the install action that readRegistrationAnswer stores for.
constexpr int kWorkerActionInstall = 2;

std::wstring wide(const std::string& utf8) { return Utils::Encodings::to_wchar(utf8, Utils::Encodings::Utf8); }

// An empty file counts as existing; an empty path, from a serial number that names no file, does
// not.
bool exists(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

// Missing, unreadable or without the member: the empty text.
std::string cachedVersion(const std::wstring& serial) {
  std::ifstream file(getUpdateJson(serial), std::ios::binary);
  if (!file) return {};
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  Json::Value root;
  if (!Utils::JsonUtils::parseJson(text, root) || !root.isObject()) return {};
  const Json::Value& version = root["version"];
  if (version.isString()) return version.asString();
  // asString throws for an array or object, so these leave first; a number goes on and comes back
  // as its text.
  if (version.isNull() || version.isArray() || version.isObject()) return {};
  return version.asString();
}

void removeCachedFirmware(const std::wstring& serial) {
  for (const std::string& path : {getUpdateJson(serial), getUpdateCon(serial)}) {
    // The result is ignored because a file that is already missing is as good as removed.
    if (!path.empty()) std::remove(path.c_str());
  }
}

// The folder is made on first use (a new installation has none), owner
// only. Each file goes to a temporary name and is renamed into place, so a
// half-written image is never installed. When either file cannot be
// written, neither stays: a new version beside an older image would install
// the wrong firmware, and the installation then finds no firmware and says
// so. The server is not told.
void storeFirmware(const std::wstring& serial, const RegistrationAnswer& answer) {
  const std::string versionPath = getUpdateJson(serial);
  const std::string imagePath = getUpdateCon(serial);
  if (versionPath.empty() || imagePath.empty()) return;
  Utils::OSUtils::makeFolders(versionPath.substr(0, versionPath.rfind('/')));
  Json::Value versionFile(Json::objectValue);
  versionFile["version"] = answer.version;
  // Appended to the full target path, so the temporary file lies in the same folder and the rename
  // stays within one file system. The unique part keeps two writers apart.
  const std::string temporarySuffix =
      ".tmp-" + Utils::Encodings::wstr_to_utf8(Utils::OSUtils::generateUniqueString(&answer));
  Utils::FileReplaceResult written = Utils::replaceFileContent(
      versionPath, Utils::JsonUtils::jsonToCStringStyled(versionFile, "\t"), versionPath + temporarySuffix);
  if (written.written) {
    const std::vector<uint8_t> image = base64_decode(answer.data);
    written = Utils::replaceFileContent(imagePath,
                                        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                                        imagePath + temporarySuffix);
  }
  if (written.written) return;
  removeCachedFirmware(serial);
  Logger::instance().error(kUpdaterTag, L"Не удалось сохранить ПО для %ls в кеше: %ls", serial.c_str(),
                           wide(written.reason).c_str());
}

// Locks the other threads out of the register for as long as the object lives. The destructor
// lifts the lock-out on every way out of the scope, exceptions included; without it the register
// would stay closed to them. Copies are forbidden because the first one destroyed would lift it
// early.
class UpdateThreadMark {
 public:
  explicit UpdateThreadMark(IUpdaterBackend* backend) : backend_(backend) {
    backend_->setUpdateTID(Utils::OSUtils::getCurrentTID());
  }
  ~UpdateThreadMark() { backend_->setUpdateTID(0); }
  UpdateThreadMark(const UpdateThreadMark&) = delete;
  UpdateThreadMark& operator=(const UpdateThreadMark&) = delete;

 private:
  IUpdaterBackend* backend_;
};

}  // namespace

UpdaterWorker::UpdaterWorker(IUpdaterBackend* backend, int roundPauseMs)
    : thread_(Utils::Threading::Thread::create(this, "UPDATER")), backend_(backend), roundPauseMs_(roundPauseMs) {}

// The thread runs this object's round, so it has to end before the members go.
UpdaterWorker::~UpdaterWorker() { stop(); }

void UpdaterWorker::start() {
  if (thread_->isStopped()) thread_->start(roundPauseMs_, -1);
}

void UpdaterWorker::stop() { thread_->stop(); }

bool UpdaterWorker::isRunning() const { return !thread_->isStopped(); }

// Every error ends the round silently, as the server expects to be asked
// again in a few seconds anyway.
void UpdaterWorker::thread_routine() {
  try {
    round();
  } catch (...) {
  }
}

void UpdaterWorker::round() {
  // Connecting comes first: with no host or no server this throws, and the register is not queried
  // for nothing.
  std::unique_ptr<Ports::TcpPort> connection = connect();
  IUpdaterBackend::DeviceInfo info;
  if (!backend_->fillDeviceInfo(info)) return;
  const std::wstring& serial = info.serialNumber;
  if (!isCacheableSerial(serial)) {
    Logger::instance().error(kUpdaterTag, L"Серийный номер ККТ не годится для имени файла, обновление ПО пропущено");
    return;
  }
  std::string answerText;
  const int status = post("/registerInstance", registrationBody(info, cachedVersion(serial)), answerText,
                          std::move(connection), maxAnswerBytes_);
  // post also hands over the body of a 201, but a registration counts only with 200.
  if (status != 200) return;
  const std::optional<RegistrationAnswer> answer = readRegistrationAnswer(answerText);
  if (!answer) return;
  // Storing comes before installing because the image is taken from the cache. A failed store does
  // not end the round; the installation then finds no firmware.
  if (answer->store) storeFirmware(serial, *answer);
  if (answer->action != kWorkerActionInstall) return;
  // Declared outside the try block, so the lock-out still holds while finishUpdate reports a
  // failure.
  UpdateThreadMark mark(backend_);
  try {
    backend_->forceUpdate();
  } catch (const Utils::Exception& error) {
    // The exception's own description wins; the general text for its code stands in when that is
    // empty.
    const std::wstring text = error.description().empty() ? defaultErrorText(error.code()) : error.description();
    finishUpdate(true, serial, L"Ошибка обновления: " + text);
  }
}

bool UpdaterWorker::isNeedUpdateFW(const std::wstring& serial) const {
  return exists(getUpdateJson(serial)) && exists(getUpdateCon(serial));
}

bool UpdaterWorker::getFW(const std::wstring& serial, std::vector<uint8_t>& image) const {
  // Cleared at once, so that no earlier image is left in it when the file is missing or too large.
  image.clear();
  const std::string path = getUpdateCon(serial);
  std::ifstream file(path, std::ios::binary);
  if (path.empty() || !file) {
    Logger::instance().error(kUpdaterTag, L"Fw for %ls not found", serial.c_str());
    return false;
  }
  std::vector<uint8_t> content;
  char piece[1024];
  // The last read comes up short and fails, yet gcount still tells its bytes: a file of 2500
  // arrives as 1024, 1024 and 452, and the next count of 0 ends the loop.
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    // An image inflates to more than it takes; a file beyond the cap never decodes.
    if (content.size() > kMaxFirmwareImageBytes) {
      Logger::instance().error(kUpdaterTag, L"Файл ПО для %ls больше %zu байт", serial.c_str(), kMaxFirmwareImageBytes);
      return false;
    }
    content.insert(content.end(), piece, piece + file.gcount());
  }
  const std::optional<UpdaterKey> key = updaterKey();
  // Without a key the result is false and nothing is decoded.
  return key && decodeFirmwareImage(content, *key, image);
}

void UpdaterWorker::startUpdate(const std::wstring& serial) { report(startStatusBody(serial)); }

void UpdaterWorker::sendUpdateStatus(const std::wstring& serial, double progress, const std::wstring& message) {
  report(progressStatusBody(serial, progress, message));
}

void UpdaterWorker::finishUpdate(bool error, const std::wstring& serial, const std::wstring& message) {
  // Emptied before the report and whatever the outcome, so the same image is not found again even
  // when the server cannot be reached.
  removeCachedFirmware(serial);
  report(finishStatusBody(error, serial, message));
}

void UpdaterWorker::report(const std::string& body) {
  try {
    std::string answer;
    // The status is not looked at: a report the server turns down changes nothing here.
    post("/updateStatus", body, answer, nullptr, maxAnswerBytes_);
  } catch (const Utils::Exception& error) {
    const std::wstring text = error.description().empty() ? defaultErrorText(error.code()) : error.description();
    Logger::instance().error(kUpdaterTag, L"Ошибка отправки состояния обновления: %ls", text.c_str());
  } catch (const std::exception& error) {
    Logger::instance().error(kUpdaterTag, L"Ошибка отправки состояния обновления: %ls", wide(error.what()).c_str());
  }
}

std::unique_ptr<Ports::TcpPort> UpdaterWorker::connect() {
  std::string host;
  int port = 0;
  updaterHost(host, port);
  if (host.empty()) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  std::unique_ptr<Ports::TcpPort> connection(Ports::TcpPort::create(false, Ports::TcpPort::TAG));
  connection->setHost(wide(host));
  connection->setPort(port);
  // post writes the exchange to the log itself, with the answer cut short.
  connection->setLog(false);
  connection->setWaitTimeouts(kReadTimeout, 100, 0);
  connection->open();
  return connection;
}

int UpdaterWorker::post(const std::string& path, const std::string& body, std::string& answer,
                        std::unique_ptr<Ports::TcpPort> connection, size_t maxAnswerBytes) {
  // Comes before anything that can throw or return, so the caller does not see an older answer.
  answer.clear();
  if (!connection) connection = connect();
  std::string host;
  int port = 0;
  updaterHost(host, port);
  // The settings are read again here and may have lost their host since the connection was made.
  if (host.empty()) return -1;
  Logger& log = Logger::instance();
  const std::string request = updaterRequest(path, host, port, body);
  if (log.isEnabled(kUpdaterTag, Logger::Info)) log.info(kUpdaterTag, L"--> [%ls]", wide(request).c_str());
  const auto* bytes = reinterpret_cast<const unsigned char*>(request.data());
  // A partial write counts as a lost connection; the server could not read the request to its end.
  if (connection->write(bytes, static_cast<int>(request.size())) != static_cast<int>(request.size())) {
    throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  }
  std::string received;
  unsigned char piece[kReadPiece];
  for (;;) {
    const int count = connection->read(piece, kReadPiece);
    // The end of the stream, a timeout and a read error all end the loop alike; the head then
    // decides what the bytes are worth.
    if (count < 1) break;
    // Checked before appending, so `received` does not pass the cap: with 900 bytes held and a cap
    // of 1000, a piece of 256 is refused.
    if (received.size() + static_cast<size_t>(count) > maxAnswerBytes) {
      connection->close();
      log.error(kUpdaterTag, L"Ответ сервера обновлений больше %zu байт, не принят", maxAnswerBytes);
      return 0;
    }
    received.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(count));
  }
  connection->close();
  if (log.isEnabled(kUpdaterTag, Logger::Info)) {
    log.info(kUpdaterTag, L"<-- [%ls]", wide(received.substr(0, kLoggedAnswerBytes)).c_str());
  }
  const HttpAnswerHead head = parseHttpAnswerHead(received);
  // A head cut short after its status line still returns that status, but with an empty answer.
  if (head.state == HttpAnswerHead::State::Complete && (head.status == 200 || head.status == 201)) {
    answer = received.substr(head.length);
  }
  return head.status;
}

}  // namespace Plix10::FiscalPrinter::Quen
