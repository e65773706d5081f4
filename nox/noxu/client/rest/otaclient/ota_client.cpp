/*
 * Fetches the application list and downloads installers over one REST client. GetUpdates sends the
 * token, sorts failures by kind (transport, credentials, status, undecodable body) and decodes
 * what is left. GetFile tries to resume when given an offset and otherwise, or after a failed
 * resume, downloads from the start. Both download paths open and position the file themselves,
 * then hand its descriptor to a BodyCopy, which streamInto feeds piece by piece and afterwards
 * asks why a transfer stopped.
 */
#include "nox/noxu/client/rest/otaclient/ota_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/helpers/file_descriptor.h"

namespace Nox::Noxu::OtaClient {

using namespace Plix10::Services;
using Helpers::FileDescriptor;

namespace {

const char* const kApplicationsPath = "/api/v1.2/applications";

Error osError(const std::string& operation, const std::filesystem::path& path) {
  return newError(operation + " " + path.string() + ": " + std::strerror(errno));
}

// write may take fewer bytes than offered, so the loop goes on with the rest; an interrupted call
// is repeated. An empty piece succeeds without a call.
bool writeAll(int fd, std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t put = ::write(fd, piece.data(), piece.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    piece.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Copies a download's body into the file. Only the statuses in accepted
// write anything: an error page never lands in an installer. A full answer
// (200) to a resume starts the file over instead of landing at the offset.
// A body that would take the file past maxSize (when 0 or more) is cut off.
struct BodyCopy {
  // The caller has already moved fd to offset and still owns it. position starts there too, so
  // maxSize is held against the whole file, not just this body.
  BodyCopy(int fd, std::vector<int> accepted, int64_t offset, int64_t maxSize)
      : fd(fd), accepted(std::move(accepted)), position(offset), maxSize(maxSize) {}
  int fd;
  std::vector<int> accepted;
  int64_t position;
  int64_t maxSize;
  bool started = false;
  bool refused = false;
  bool tooLong = false;
  bool writeFailed = false;
  std::string writeError;

  // Judges the answer's status once, before the first byte is written; later calls return true at
  // once, even after a refusal, which stays visible in refused.
  bool prepare(const HttpResponse& head) {
    if (started) return true;
    started = true;
    if (std::find(accepted.begin(), accepted.end(), head.status) == accepted.end()) {
      refused = true;
      return false;
    }
    if (head.status == 200) {
      // With an offset of 3000 and a 200, the body holds the file from byte 0, so both the count
      // and the file go back to zero.
      position = 0;
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        writeFailed = true;
        writeError = std::strerror(errno);
        return false;
      }
    }
    return true;
  }
  bool take(const HttpResponse& head, std::string_view piece) {
    if (!prepare(head)) return false;
    // position > maxSize is tested first, because a negative difference would become a huge
    // unsigned number and let the piece through. With maxSize 1000 and position 900, 100 bytes fit
    // and a piece of 101 is refused whole.
    if (maxSize >= 0 && (position > maxSize || static_cast<uint64_t>(maxSize - position) < piece.size())) {
      tooLong = true;
      return false;
    }
    position += static_cast<int64_t>(piece.size());
    if (!writeAll(fd, piece)) {
      writeFailed = true;
      writeError = std::strerror(errno);
      return false;
    }
    return true;
  }
};

Error streamInto(Rest::IRestClient& client, const Context& context, const std::string& address,
                 const HttpHeaders& headers, BodyCopy& copy) {
  auto response =
      client.GetStream(context, address, headers,
                       [&copy](const HttpResponse& head, std::string_view piece) { return copy.take(head, piece); });
  // The copy's own failures are looked at before the response, so that a full disk or an oversized
  // body is named as the cause whatever GetStream returned.
  if (copy.writeFailed) return newError("ошибка при записи данных: " + copy.writeError);
  if (copy.tooLong) return newError("файл длиннее объявленных " + std::to_string(copy.maxSize) + " байт");
  if (!response.ok()) return wrapError("ошибка выполнения запроса на загрузку обновлений", response.error());
  // If no piece was delivered, prepare has not run yet and the status is judged here. refused is
  // checked as well, because a repeated prepare no longer reports it.
  if (!copy.prepare(*response) || copy.refused)
    return newError("ошибка выполнения запроса на загрузку обновлений: неожиданный статус ответа " +
                    std::to_string(response->status));
  if (copy.writeFailed) return newError("ошибка при записи данных: " + copy.writeError);
  return {};
}

}  // namespace

std::string CredentialsRefused::text() const { return CommonErrors::ErrUnexpectedStatus()->text(); }

Error CredentialsRefused::unwrap() const { return CommonErrors::ErrUnexpectedStatus(); }

Client::Client(const Config::Settings& settings, std::string token, std::string defaultToken,
               const Logging::Logger& log, Rest::RestOptions options)
    : baseClient_(Rest::NewRestClient(settings.OTA.URL, log, std::move(options))),
      log_(log),
      bearerToken_(std::move(token)),
      defaultToken_(std::move(defaultToken)) {}

std::string Client::getBearerToken() const { return bearerToken_.empty() ? defaultToken_ : bearerToken_; }

std::string getURL(const std::string& path) {
  const auto question = path.find('?');
  if (question == std::string::npos) return path;
  std::vector<std::string> parameters;
  std::string query = path.substr(question + 1);
  // Cuts off a fragment, which would otherwise stick to the last parameter and move with it when
  // sorted.
  query = query.substr(0, query.find('#'));
  for (size_t start = 0; start <= query.size();) {
    const auto amp = query.find('&', start);
    const auto part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // Empty parts go, so /a?&b=2&&a=1& becomes /a?a=1&b=2 and /a? becomes /a.
    if (!part.empty()) parameters.push_back(part);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  // Only the key is compared, and the stable sort keeps repeated keys in their order: b=1&a=2&a=1
  // gives a=2&a=1&b=1.
  std::stable_sort(parameters.begin(), parameters.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
  });
  std::string sorted;
  for (const auto& parameter : parameters) sorted += (sorted.empty() ? "" : "&") + parameter;
  return path.substr(0, question) + (sorted.empty() ? "" : "?" + sorted);
}

Result<OtaInstances> Client::GetUpdates(const Context& context) {
  log_.Info().msg("Запрос обновлений из ОТА...");
  HttpHeaders headers;
  // The token is sent, never logged.
  if (const auto token = getBearerToken(); !token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  const auto answer = baseClient_->Get(context, getURL(kApplicationsPath), headers);
  if (answer.error) {
    log_.Error().msg("ошибка выполнения запроса " + errorText(answer.error));
    return Error(CommonErrors::ErrServerUnavailable()->extend(answer.error));
  }
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msg("запрос " + answer.body + " " + std::to_string(answer.status));
  // Has to come before the general status check, which would return the same code without the type
  // that tells a refused token.
  if (answer.status == 401 || answer.status == 403) return Error(std::make_shared<CredentialsRefused>(answer.status));
  if (answer.status != 200) return Error(CommonErrors::ErrUnexpectedStatus());
  auto decoded = decodeOtaInstances(answer.body);
  if (!decoded.ok()) return Error(CommonErrors::ErrBadData()->extend(decoded.error()));
  return decoded;
}

Error Client::GetFile(const Context& context, const std::string& address, const std::filesystem::path& file,
                      int64_t offset, int64_t maxSize) {
  log_.Info().msg("Загрузка обновлений...");
  if (offset > 0) {
    auto resumed = downloadWithOffset(context, address, file, offset, maxSize);
    if (!resumed) return {};
    log_.Warn().msg("Ошибка при докачке файла: " + errorText(resumed) + ". Переключаемся на полную загрузку");
  }
  return downloadFromStart(context, address, file, maxSize);
}

Error Client::downloadWithOffset(const Context& context, const std::string& address, const std::filesystem::path& file,
                                 int64_t offset, int64_t maxSize) {
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msg("Загрузка обновлений... `" + address + "` to `" + file.string() + "` с смещением " +
              std::to_string(offset));
  // Without O_CREAT a missing file fails here, before a request is sent, and GetFile goes on to
  // the full download.
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return wrapError("ошибка открытия файла для дозаписи", osError("open", file));
  if (::lseek(fd.get(), offset, SEEK_SET) != offset)
    return wrapError("ошибка установки смещения", osError("seek", file));
  BodyCopy copy(fd.get(), {206, 200}, offset, maxSize);
  return streamInto(*baseClient_, context, address, {{"Range", "bytes=" + std::to_string(offset) + "-"}}, copy);
}

Error Client::downloadFromStart(const Context& context, const std::string& address, const std::filesystem::path& file,
                                int64_t maxSize) {
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msg("Загрузка обновлений... `" + address + "` to `" + file.string() + "`");
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return wrapError("ошибка создания файла", osError("open", file));
  // The mode given to open is narrowed by the umask and ignored for an existing file, so the
  // rights are set explicitly.
  if (::fchmod(fd.get(), 0740) != 0) return wrapError("ошибка при установке прав доступа", osError("chmod", file));
  BodyCopy copy(fd.get(), {200}, 0, maxSize);
  return streamInto(*baseClient_, context, address, {}, copy);
}

}  // namespace Nox::Noxu::OtaClient
