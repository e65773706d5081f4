/*
 * Keeps the request queues of devices in SQLite: a row in requests, a row per task in results, and
 * block_records that a device points at through block_id. A request goes in through AddRequest, is
 * picked by GetFirstRequest, marked by StartRequest, has its task outcomes written one by one and
 * is closed by FinishRequest; one with a callback address then stays listed until
 * CompleteRequestCallback. Updates find their row by RefID, so the Request given to them has to
 * come from an earlier read. Changes that touch several tables run in one transaction, and an
 * error returned from its body undoes them together.
 */
#include "korvel/pkg/logger/web_logger.h"
#include "korvel/pkg/storage/row_fields.h"
#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/write_helpers.h"
#include "services/platform/json_reader.h"

namespace Korvel::Storage {
namespace {

using Common::TaskResult;
using Plix10::Services::errorIs;

// Text that does not parse becomes a null value instead of an error, so one bad body or task
// result cannot stop a whole read. The price is that a caller cannot tell unreadable JSON from a
// stored null by this value alone.
Json::Value decodedOrEmpty(const std::string& text) {
  auto value = Plix10::Services::parseJsonStrict(text);
  return value ? *value : Json::Value();
}

// The format has to hold exactly one %s, since a single C string is passed for it. Use the logger
// directly for numbers or for more than one value.
void log(const char* format, const std::string& value) { Logging::Logger().Printf(format, value.c_str()); }

// The queue status of a device; with blockOnly the three counts stay 0.
Result<RequestsQueueStatus> queueStatus(Connection& connection, const std::string& deviceId, bool blockOnly) {
  log("Получение статуса очереди БД для устройства [%s]...", deviceId);
  RequestsQueueStatus status;
  if (!blockOnly) {
    // Pairs each query with the field it fills. Cancellation outranks readiness, so a request that
    // finished and was then canceled counts as Canceled and not as Ready. Number also includes a
    // request already in progress, because in_progress is not tested: with one running, one
    // waiting and one finished request it is 2 and Ready is 1.
    const std::pair<const char*, int64_t*> counts[] = {
        {"select count(*) as count from requests where device_id = ? and is_ready = false and is_canceled = false",
         &status.Number},
        {"select count(*) as count from requests where device_id = ? and is_ready = true and is_canceled = false",
         &status.Ready},
        {"select count(*) as count from requests where device_id = ? and is_canceled = true", &status.Canceled},
    };
    for (const auto& [sql, into] : counts) {
      auto count = countRows(connection, sql, {deviceId});
      if (!count) return count.error();
      *into = *count;
    }
  }
  // The left join keeps the device's row when block_id is null. No row at all therefore means that
  // the device is unknown, while a device without a block gives one row whose block columns are
  // null; an inner join would mix up the two.
  Error error = connection.queryRow(
      "select b.uuid as uuid, b.is_fn_error as is_fn_error, b.is_paper_error as is_paper_error, "
      "b.is_connection_error as is_connection_error, b.data as data "
      "from devices d left join block_records b on b.id = d.block_id where d.id = ?",
      {deviceId}, [&](const Row& row) -> Error {
        // A non-null uuid is the sign that a block record was joined, and the device counts as
        // blocked from here on.
        if (!row.isNull("uuid")) {
          auto uuid = row.text("uuid");
          if (!uuid) return uuid.error();
          status.IsBlocked = true;
          status.BlockedUUID = *uuid;
        }
        const std::pair<const char*, bool*> flags[] = {{"is_fn_error", &status.IsFnError},
                                                       {"is_paper_error", &status.IsPaperError},
                                                       {"is_connection_error", &status.IsConnectionError}};
        for (const auto& [column, into] : flags) {
          // Without a block record the flags are null; skipping them leaves the fields as they
          // were constructed instead of failing the read.
          if (row.isNull(column)) continue;
          auto flag = row.boolean(column);
          if (!flag) return flag.error();
          *into = *flag;
        }
        if (!row.isNull("data")) {
          auto data = row.text("data");
          if (!data) return data.error();
          status.BlockData = *data;
        }
        return {};
      });
  // Callers see a missing device as a storage error of its own. Inside AddRequest this same answer
  // makes the transaction fail.
  if (errorIs(error, ErrNoRows())) return ErrorDeviceNotFound();
  if (error) return error;
  return status;
}

// A queued request as the worker takes it.
Error readQueuedRequest(const Row& row, Request& out) {
  // The reads through RowFields are not checked one by one; in.error() at the end answers for
  // them, so it has to stay the final step. After an error the output may be half filled, and the
  // callers drop it.
  RowFields in(row);
  out.RefID = static_cast<uint64_t>(in.integer("id"));
  out.UUID = in.text("uuid");
  out.RequestBodyString = in.text("data");
  out.RequestBodyJson = decodedOrEmpty(out.RequestBodyString);
  // Two levels are tested here: a false outer result is a failed read, an empty inner one is an
  // SQL null. For null the callbacks stay unset, so a request without an address looks the same as
  // it did when it was added.
  if (auto url = row.optionalText("callback_result_url"); !url)
    return url.error();
  else if (*url)
    out.callbacks = Common::Callbacks{**url};
  out.CallbackComplete = in.flag("callback_result_complete");
  return in.error();
}

// The trailing space matters, as callers append their where clause directly. The columns have to
// match the names that readQueuedRequest asks for.
constexpr const char* queuedColumns =
    "select id, uuid, data, callback_result_url, callback_result_complete from requests ";

// Ordering by number makes the position in Results equal the task number, because AddRequest
// numbers tasks from 0 without gaps. A request id with no rows gives an empty list, not an error.
Result<RequestResult> readResults(Connection& connection, int64_t requestId) {
  RequestResult results;
  Error error =
      connection.query("select * from results where request_id = ? order by number", {requestId}, [&](const Row& row) {
        RowFields in(row);
        TaskResult result;
        result.error.Code = in.integer("error_code");
        result.error.Description = in.text("error_description");
        // The status leaves as text, although the update methods take it as a number; a number
        // without a name, such as 42, reads as "unknown".
        result.Status = Common::StatusString(in.integer("status"));
        result.Result = decodedOrEmpty(in.text("result_data"));
        results.Results.push_back(std::move(result));
        return in.error();
      });
  if (error) return error;
  return results;
}

// Whether the request owes its callback: ready, not canceled, with an
// address and not yet completed.
constexpr const char* owesCallback =
    "is_ready = true and is_canceled = false and callback_result_url is not null and callback_result_complete = false";

// Builds the request from the columns both callback queries select, then loads its task results
// with a second query on the same connection while the outer row is still being handled. The body
// is not selected, so it stays unset in the returned request.
Result<Request> readCallbackRequest(Connection& connection, const Row& row) {
  Request request;
  RowFields in(row);
  request.RefID = static_cast<uint64_t>(in.integer("id"));
  request.UUID = in.text("uuid");
  request.callbacks = Common::Callbacks{in.text("callback_result_url")};
  // The check comes before the id is used; otherwise a failed read of the id could fetch the
  // results of some other request.
  if (in.error()) return in.error();
  auto results = readResults(connection, static_cast<int64_t>(request.RefID));
  if (!results) return results.error();
  request.Result = std::move(*results);
  return request;
}

// RefID is unsigned while ids are bound as signed 64-bit integers, hence the cast here and its
// reverse in the readers.
int64_t refId(const Request& request) { return static_cast<int64_t>(request.RefID); }

}  // namespace

// Stores the request and its waiting task rows and reads the queue status in one transaction, so
// Number already counts the new request: on an empty queue the first add answers 1 and the second
// 2. A blocked device still accepts requests; the block is merely reported in the answer.
Result<RequestAddResult> Sqlite3Storage::AddRequest(const std::string& deviceId, const Request& request) {
  return withConnection(true, [&](Connection& connection) -> Result<RequestAddResult> {
    log("Добавить запрос в БД [%s]...", request.UUID);
    RequestsQueueStatus status;
    Error error = DoInTransaction(connection, [&](Connection& tx) -> Error {
      // Left unset, this binds as SQL null, and owesCallback depends on that null to pass over
      // requests without an address.
      SqlValue url;
      if (request.callbacks && request.callbacks->ResultURL) url = *request.callbacks->ResultURL;
      // The trigger removes expired finished requests as this begins.
      auto inserted = tx.execute(
          "insert into requests (uuid, device_id, data, callback_result_url) "
          "values (?, ?, ?, ?)",
          {request.UUID, deviceId, request.RequestBodyString, url});
      // Whatever makes this insert fail is answered as a conflict, such as a uuid that is already
      // stored; the underlying error is not passed on.
      if (!inserted) return ErrorAddRequestConflict();
      // Has to be read before the result rows go in, since further inserts can change the
      // connection's last id.
      const int64_t id = tx.lastInsertId();
      const Json::Value& tasks = request.RequestBodyJson;
      // An array gives one result row per element, any other non-null value counts as a single
      // task, and null gives none: [1, 2] makes rows 0 and 1, one object makes row 0. The count
      // comes from the decoded JSON while the raw text is what gets stored, so the caller has to
      // fill in both. The status 0 written below is the waiting state that CancelRequest looks
      // for.
      const int64_t taskCount = tasks.isNull() ? 0 : tasks.isArray() ? static_cast<int64_t>(tasks.size()) : 1;
      // A request whose task outcomes could not be recorded is not
      // queued at all: its fiscal results would be lost.
      for (int64_t number = 0; number < taskCount; ++number)
        if (auto row = tx.execute("insert into results (request_id, number, status) values (?, ?, 0)", {id, number});
            !row)
          return row.error();
      // An unknown device is caught here with ErrorDeviceNotFound, and returning that error takes
      // the rows inserted above back out.
      auto current = queueStatus(tx, deviceId, false);
      if (!current) return current.error();
      status = std::move(*current);
      return {};
    });
    if (error) return error;
    RequestAddResult result;
    result.Number = status.Number;
    result.UUID = request.UUID;
    result.IsBlocked = status.IsBlocked;
    result.BlockedUUID = status.BlockedUUID;
    return result;
  });
}

// Looks up by row id whatever the state of the request, so finished and canceled ones are found
// too. A missing id comes back as ErrNoRows, not as the ErrorRequestNotFound that FindRequest
// gives.
Result<Request> Sqlite3Storage::GetRequest(int64_t number) {
  return withConnection(true, [&](Connection& connection) -> Result<Request> {
    Logging::Logger().Printf("Получить первый запрос из БД по номеру [%lld]...", static_cast<long long>(number));
    Request request;
    Error error = connection.queryRow(std::string(queuedColumns) + "where id = ?", {number},
                                      [&](const Row& row) { return readQueuedRequest(row, request); });
    if (error) return error;
    return request;
  });
}

// Reading does not claim the request: until StartRequest sets in_progress, repeated calls answer
// the same one. An empty queue is reported as ErrNoRows, which the caller has to expect, and the
// device's block is not looked at here.
Result<Request> Sqlite3Storage::GetFirstRequest(const std::string& deviceId) {
  return withConnection(true, [&](Connection& connection) -> Result<Request> {
    log("Получить первый запрос из БД для устройства [%s]...", deviceId);
    Request request;
    // Requests of the same second run in the order they arrived.
    Error error = connection.queryRow(
        std::string(queuedColumns) +
            "where device_id = ? and is_ready = false and is_canceled = false and in_progress = false "
            "order by created_time, id limit 1",
        {deviceId}, [&](const Row& row) { return readQueuedRequest(row, request); });
    if (error) return error;
    return request;
  });
}

// Unlike the worker's read, this one fills the three state flags but does not select the callback
// address, so callbacks stays unset even if one is stored.
Result<Request> Sqlite3Storage::FindRequest(const std::string& deviceId, const std::string& uuid) {
  return withConnection(true, [&](Connection& connection) -> Result<Request> {
    log("Поиск запроса в БД [%s]...", uuid);
    Request request;
    Error error = connection.queryRow(
        "select id, uuid, data, is_ready, is_canceled, in_progress from requests where device_id = ? and uuid = ?",
        {deviceId, uuid}, [&](const Row& row) {
          RowFields in(row);
          request.RefID = static_cast<uint64_t>(in.integer("id"));
          request.UUID = in.text("uuid");
          request.RequestBodyString = in.text("data");
          request.RequestBodyJson = decodedOrEmpty(request.RequestBodyString);
          request.IsReady = in.flag("is_ready");
          request.IsCanceled = in.flag("is_canceled");
          request.InProgress = in.flag("in_progress");
          return in.error();
        });
    if (errorIs(error, ErrNoRows())) return ErrorRequestNotFound();
    if (error) return error;
    return request;
  });
}

// Matches by id alone and does not check the current state; if no row has that id, the answer is
// ErrorRequestNotFound.
Error Sqlite3Storage::StartRequest(const Request& request) {
  return withConnection(true, [&](Connection& connection) {
    log("Запуск на выполнение запроса в БД [%s]...", request.UUID);
    return changeOne(connection, "update requests set in_progress = true where id = ?", {refId(request)},
                     ErrorRequestNotFound());
  });
}

// Both flags and the time change in one statement, so no reader sees a request that is neither
// running nor ready in between. From here on owesCallback can match the request. Its
// finished_time, kept in local time, is also what expiry is measured from.
Error Sqlite3Storage::FinishRequest(const Request& request) {
  return withConnection(true, [&](Connection& connection) {
    log("Обновление статуса запроса в БД [%s] после завершения...", request.UUID);
    return changeOne(connection,
                     "update requests set in_progress = false, is_ready = true, "
                     "finished_time = datetime('now', 'localtime') where id = ?",
                     {refId(request)}, ErrorRequestNotFound());
  });
}

// The flag is set first and the waiting tasks after it; if none was waiting, the error rolls the
// flag back as well. With tasks in states in progress and waiting, the first keeps its state and
// the second becomes canceled. A request without task rows cannot be canceled for the same reason.
Error Sqlite3Storage::CancelRequest(const Request& request) {
  return withConnection(true, [&](Connection& connection) {
    log("Отмена запроса в БД [%s]...", request.UUID);
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      auto canceled = tx.execute("update requests set is_canceled = true where id = ?", {refId(request)});
      if (!canceled) return canceled.error();
      if (*canceled == 0) return ErrorRequestNotFound();
      // Only a request with a task still waiting can be canceled.
      auto waiting = tx.execute("update results set status = ? where request_id = ? and status = ?",
                                {int64_t{Common::StatusCanceled}, refId(request), int64_t{Common::StatusWait}});
      if (!waiting) return waiting.error();
      // The same error as for an unknown id, so a caller cannot tell a missing request from one
      // whose tasks have all moved on.
      return *waiting == 0 ? ErrorRequestNotFound() : Error();
    });
  });
}

Result<RequestResult> Sqlite3Storage::GetRequestResult(const Request& request) {
  return withConnection(true, [&](Connection& connection) {
    log("Получение запроса из БД [%s]...", request.UUID);
    return readResults(connection, refId(request));
  });
}

// The status is stored as given, without a check of its range or of the step from the previous
// one. Task numbers count from 0, and a number without a row answers ErrorRequestNotFound. The
// request's own flags do not change.
Error Sqlite3Storage::UpdateTaskStatus(const Request& request, int64_t taskNumber, int64_t status) {
  return withConnection(true, [&](Connection& connection) {
    Logging::Logger().Printf("Обновление статуса задачи [%lld], новый статус [%s]...",
                             static_cast<long long>(taskNumber), Common::StatusString(status).c_str());
    return changeOne(connection,
                     "update results set status = ?, updated_time = datetime('now', 'localtime') "
                     "where request_id = ? and number = ?",
                     {status, refId(request), taskNumber}, ErrorRequestNotFound());
  });
}

// Stores the result as raw text; it is decoded when readResults loads it, so malformed JSON is
// accepted here and reads as null later. Finishing the last task does not finish the request,
// which needs its own FinishRequest.
Error Sqlite3Storage::FinishTask(const Request& request, int64_t taskNumber, int64_t status,
                                 const std::string& result) {
  return withConnection(true, [&](Connection& connection) {
    Logging::Logger().Println("Завершение задачи...");
    return changeOne(connection,
                     "update results set status = ?, result_data = ?, updated_time = datetime('now', 'localtime') "
                     "where request_id = ? and number = ?",
                     {status, result, refId(request), taskNumber}, ErrorRequestNotFound());
  });
}

Error Sqlite3Storage::FinishTaskWithError(const Request& request, int64_t taskNumber, int64_t status, int64_t errorCode,
                                          const std::string& errorDescription, const std::string& result) {
  return withConnection(true, [&](Connection& connection) {
    log("Завершение задачи с ошибкой [%s]...", errorDescription);
    return changeOne(connection,
                     "update results set status = ?, error_code = ?, error_description = ?, result_data = ?, "
                     "updated_time = datetime('now', 'localtime') where request_id = ? and number = ?",
                     {status, errorCode, errorDescription, result, refId(request), taskNumber}, ErrorRequestNotFound());
  });
}

Result<RequestsQueueStatus> Sqlite3Storage::GetQueueStatus(const std::string& deviceId) {
  return withConnection(true, [&](Connection& connection) {
    Logging::Logger().Println("Получение статуса очереди задач...");
    return queueStatus(connection, deviceId, false);
  });
}

// The zero counts in this answer mean that they were not read, not that the queue is empty; use
// GetQueueStatus for those.
Result<RequestsQueueStatus> Sqlite3Storage::GetBlockRecord(const std::string& deviceId) {
  return withConnection(true, [&](Connection& connection) {
    Logging::Logger().Println("Получение записи...");
    return queueStatus(connection, deviceId, true);
  });
}

// A column name cannot be bound as a parameter, so causeColumn is joined into the SQL text and has
// to stay one of the fixed literals passed by the three methods below.
Error Sqlite3Storage::blockQueue(const std::string& deviceId, const Request& request, const std::string& data,
                                 const char* causeColumn) {
  return withConnection(true, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      // An earlier record stays; only the device's pointer moves.
      auto inserted = tx.execute(
          std::string("insert into block_records (uuid, device_id, data, ") + causeColumn + ") values (?, ?, ?, true)",
          {request.UUID, deviceId, data});
      if (!inserted) return inserted.error();
      // The last id is read as the argument is built, before the update runs, so it is the id of
      // the block record just inserted.
      auto pointed = tx.execute("update devices set block_id = ? where id = ?", {tx.lastInsertId(), deviceId});
      if (!pointed) return pointed.error();
      // If no device row changed, the error also rolls back the new record, so none is left
      // without a device pointing at it.
      return *pointed == 0 ? ErrorDeviceNotFound() : Error();
    });
  });
}

// The cause set here replaces an earlier one in what callers see, because the status reads just
// the record the device points at. A paper error followed by this call shows IsFnError alone.
Error Sqlite3Storage::BlockQueueByFnError(const std::string& deviceId, const Request& request,
                                          const std::string& data) {
  Logging::Logger().Println("Блокировка очереди задач [fn error]...");
  return blockQueue(deviceId, request, data, "is_fn_error");
}

Error Sqlite3Storage::BlockQueueByPaperError(const std::string& deviceId, const Request& request,
                                             const std::string& data) {
  Logging::Logger().Println("Блокировка очереди задач [paper error]...");
  return blockQueue(deviceId, request, data, "is_paper_error");
}

Error Sqlite3Storage::BlockQueueByConnectionError(const std::string& deviceId, const Request& request,
                                                  const std::string& data) {
  Logging::Logger().Println("Блокировка очереди задач [connection error]...");
  return blockQueue(deviceId, request, data, "is_connection_error");
}

// Deletes the record the device points at and sets the pointer to null; it does not step back to
// an older record. A device blocked twice is therefore free after one call, with the first record
// still stored.
Error Sqlite3Storage::UnblockQueue(const std::string& deviceId) {
  return withConnection(true, [&](Connection& connection) {
    Logging::Logger().Println("Разблокировка очереди задач...");
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      std::optional<int64_t> blockId;
      Error read = tx.queryRow("select block_id from devices where id = ?", {deviceId}, [&](const Row& row) {
        // A null pointer leaves blockId empty, which skips the delete below, so unblocking a
        // device that is not blocked succeeds.
        if (row.isNull("block_id")) return Error();
        auto id = row.integer("block_id");
        if (!id) return id.error();
        blockId = *id;
        return Error();
      });
      // For an unknown device the answer is ErrorDeviceNotBlocked, unlike the status methods,
      // which say ErrorDeviceNotFound.
      if (errorIs(read, ErrNoRows())) return ErrorDeviceNotBlocked();
      if (read) return read;
      if (blockId)
        if (auto deleted = tx.execute("delete from block_records where id = ?", {*blockId}); !deleted)
          return deleted.error();
      auto cleared = tx.execute("update devices set block_id = null where id = ?", {deviceId});
      if (!cleared) return cleared.error();
      return *cleared == 0 ? ErrorDeviceNotFound() : Error();
    });
  });
}

// ErrorRequestNotFound covers more than a missing id: a request that is unfinished, canceled,
// without an address or already completed fails the same condition.
Result<Request> Sqlite3Storage::GetRequestWithCallback(int64_t number) {
  return withConnection(true, [&](Connection& connection) -> Result<Request> {
    Logging::Logger().Println("Получение зпроса с колбэком ...");
    // The request is produced inside the row handler and has to outlive it, hence the optional.
    // Once the query has ended without an error the handler has run, so the dereference at the end
    // has a value.
    std::optional<Result<Request>> found;
    Error error = connection.queryRow(
        std::string("select id, uuid, callback_result_url from requests where id = ? and ") + owesCallback, {number},
        [&](const Row& row) {
          found.emplace(readCallbackRequest(connection, row));
          return found->ok() ? Error() : found->error();
        });
    if (errorIs(error, ErrNoRows())) return ErrorRequestNotFound();
    if (error) return error;
    return std::move(*found);
  });
}

// Covers all devices, since the condition names none, and sets no order for the list.
Result<std::vector<Request>> Sqlite3Storage::GetRequestsWithCallback() {
  return withConnection(true, [&](Connection& connection) -> Result<std::vector<Request>> {
    Logging::Logger().Println("Получение зпроса с колбэком...");
    std::vector<Request> requests;
    // The query reports both kinds of failure through the same Error; this flag, set in the row
    // handler alone, is what tells them apart afterwards.
    bool rowFailed = false;
    Error error =
        connection.query(std::string("select id, uuid, callback_result_url from requests where ") + owesCallback, {},
                         [&](const Row& row) -> Error {
                           auto request = readCallbackRequest(connection, row);
                           if (!request) {
                             rowFailed = true;
                             return request.error();
                           }
                           requests.push_back(std::move(*request));
                           return {};
                         });
    // A query that fails as a whole answers an empty list; a row or its
    // results that cannot be read fail the call.
    if (error && rowFailed) return error;
    if (error) return std::vector<Request>();
    return requests;
  });
}

// Takes the request out of both callback reads for good, as nothing here sets the flag back. It
// does not check that the request was finished or had an address.
Error Sqlite3Storage::CompleteRequestCallback(const Request& request) {
  return withConnection(true, [&](Connection& connection) {
    Logging::Logger().Println("Завершение запроса с колбэком...");
    return changeOne(connection, "update requests set callback_result_complete = true where id = ?", {refId(request)},
                     ErrorRequestNotFound());
  });
}

}  // namespace Korvel::Storage
