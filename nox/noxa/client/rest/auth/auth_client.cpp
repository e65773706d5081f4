/*
 * Turns three calls into POST exchanges with the registration server through one shared template.
 * A public method supplies its table of texts, a masked rendering of the request for the log, the
 * encoded body and a decoder. The template hands the body to the REST client once and sorts the
 * outcome into a decoded record, the server's own description or a fixed error. There is no retry
 * loop at this level: repeated attempts and their waits belong to the REST client. The REST client
 * and the logger are held by reference, so both must outlive the Client.
 */
#include "nox/noxa/client/rest/auth/auth_client.h"

namespace Nox::Auth {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

// The texts of one operation; each step of every operation is the same.
struct OperationTexts {
  // Joined to baseURL as it stands, so it has to begin with the slash that the base address lacks.
  const char* path;
  // A printf-style format with one %s, as are the three failure lines; statusLine takes one %d.
  // The remaining texts are passed on without arguments.
  const char* requestLine;
  const char* postFailure;
  const char* statusLine;
  const char* decodeFailure;
  const char* successLine;  // null: none
  const char* errorDecodeFailure;
  const char* detailsError;  // "…: " and the server's description verbatim
  // Whether the 422 failure is also logged here as a warning; when false, it travels only in the
  // returned error.
  bool detailsLogged;
  const char* unexpectedError;
  bool unexpectedLogged;
};

// Filled by position: nearly all fields are plain strings, so two swapped entries still compile
// and show up only as a wrong text at run time.
const OperationTexts kRegistration{
    "/api/v1/registration",
    "Регистрация агента: %s",
    "Ошибка POST запроса: %s",
    "POST запрос выполнен успешно. Статус: %d",
    "Ошибка регистрации. Не удалось выполнить десериализацию данных: %s",
    "Регистрация успешна.",
    "Ошибка регистрации. Не удалось выполнить десериализацию данных: %s",
    "ошибка регистрации. Подробно: ",
    false,
    "ошибка регистрации. Неожиданный ответ от сервера",
    false,
};

const OperationTexts kRefresh{
    "/api/v1/refreshToken",
    "Обновление токена агента: %s",
    "Ошибка POST запроса: %s",
    "POST запрос выполнен успешно. Статус: %d",
    "Ошибка обновлени токена. Не удалось выполнить десериализацию данных: %s",
    "Обновление успешно.",
    "Ошибка обновлени токена. Не удалось выполнить десериализацию данных: %s",
    "ошибка обновлени токена. Подробно: ",
    true,
    "неожиданная ошибка от сервера.",
    true,
};

// With a null successLine the closing success message is skipped; the status line is still logged.
const OperationTexts kTimeouts{
    "/api/v1/getTimeout",
    "Запрос таймаутов: %s",
    "Ошибка POST запроса таймаутов: %s",
    "POST /getTimeout выполнен. Статус: %d",
    "Ошибка десериализации ответа таймаутов: %s",
    nullptr,
    "Ошибка десериализации ответа об ошибке таймаутов: %s",
    "ошибка получения таймаутов. Подробно: ",
    false,
    "ошибка получения таймаутов. Неожиданный ответ от сервера",
    false,
};

// The log gets maskedRequest, while body holds the real values and is moved into the request.
template <class Response>
Result<Response> call(Rest::IRestClient& rest, const std::string& baseURL, const Logging::Logger& log,
                      const Context& context, const OperationTexts& texts, const std::string& maskedRequest,
                      std::string body, Result<Response> (*decode)(const std::string&)) {
  if (auto entry = log.Info(); entry.enabled()) entry.msgf(texts.requestLine, maskedRequest.c_str());
  auto answer = rest.Post(context, baseURL + texts.path, {}, std::move(body));
  // There is no status to judge here. As the tests show, this covers a refused address, a broken
  // connection and a 503 that outlasts the retries, whereas a 429 that outlasts them arrives below
  // as a status.
  if (!answer) {
    if (auto entry = log.Error(); entry.enabled()) entry.msgf(texts.postFailure, errorText(answer.error()).c_str());
    return Plix10::Services::wrapError("ошибка выполнения запроса", answer.error());
  }
  if (auto entry = log.Info(); entry.enabled()) entry.msgf(texts.statusLine, answer->status);
  // Exactly 200: a 201 or 204 falls through to the unexpected answer at the end, its body unread.
  if (answer->status == 200) {
    auto decoded = decode(answer->body);
    if (!decoded) {
      if (auto entry = log.Warn(); entry.enabled()) entry.msgf(texts.decodeFailure, errorText(decoded.error()).c_str());
      return Plix10::Services::wrapError("ошибка при десериализации данных", decoded.error());
    }
    if (texts.successLine) log.Info().msg(texts.successLine);
    return decoded;
  }
  // A 422 must carry a decodable error record; with a body such as "oops" the caller gets the
  // decoding error instead of the server's description.
  if (answer->status == 422) {
    auto details = decodeErrorResponse(answer->body);
    if (!details) {
      if (auto entry = log.Warn(); entry.enabled())
        entry.msgf(texts.errorDecodeFailure, errorText(details.error()).c_str());
      return Plix10::Services::wrapError("ошибка при десериализации данных", details.error());
    }
    // The description is the server's text: it is appended, never used
    // as a format, so a percent sign in it stays as it is.
    Error failure = newError(texts.detailsError + details->ErrorDescription);
    if (texts.detailsLogged) log.Warn().msg(errorText(failure));
    return failure;
  }
  Error failure = newError(texts.unexpectedError);
  if (texts.unexpectedLogged) log.Warn().msg(texts.unexpectedError);
  return failure;
}

}  // namespace

Client::Client(Rest::IRestClient& baseClient, std::string baseURL, const Logging::Logger& log)
    : baseClient_(baseClient), baseURL_(std::move(baseURL)), log_(log) {}

Result<CredsNewResponse> Client::GetNewCreds(const Context& context, const CredsNewRequest& request) {
  return call<CredsNewResponse>(baseClient_, baseURL_, log_, context, kRegistration, maskedForLog(request),
                                encode(request), &decodeCredsNewResponse);
}

Result<CredsUpdateResponse> Client::GetUpdateCreds(const Context& context, const CredsUpdateRequest& request) {
  return call<CredsUpdateResponse>(baseClient_, baseURL_, log_, context, kRefresh, maskedForLog(request),
                                   encode(request), &decodeCredsUpdateResponse);
}

Result<TimeoutResponse> Client::GetTimeout(const Context& context, const std::string& auid) {
  const TimeoutRequest request{auid};
  return call<TimeoutResponse>(baseClient_, baseURL_, log_, context, kTimeouts, maskedForLog(request), encode(request),
                               &decodeTimeoutResponse);
}

}  // namespace Nox::Auth
