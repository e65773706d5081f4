/*
 * Reads and writes the single settings row, id 0, of global_settings. Both methods handle the same
 * seven columns, so a new setting has to be added to the select handler, the update text and its
 * value list together.
 */
#include "korvel/pkg/logger/web_logger.h"
#include "korvel/pkg/storage/row_fields.h"
#include "korvel/pkg/storage/sqlite3_storage.h"

namespace Korvel::Storage {

// Passes true to withConnection and so waits for the storage lock, while SetGlobalSettings passes
// false and does not.
Result<GlobalSettings> Sqlite3Storage::GetGlobalSettings() {
  return withConnection(true, [](Connection& connection) -> Result<GlobalSettings> {
    Logging::Logger().Println("Получение настроек...");
    GlobalSettings settings;
    Error error = connection.queryRow("select * from global_settings where id = 0", {}, [&](const Row& row) {
      RowFields in(row);
      settings.ScriptsPath = in.text("scripts_path");
      settings.InvertCashDrawerStatusFlag = in.flag("invert_cd_status");
      settings.AdditionalHeaderLines = in.text("header_lines");
      settings.AdditionalFooterLines = in.text("footer_lines");
      settings.BlockQueueOnPrintErrors = in.flag("block_on_print_errors");
      settings.DeleteRequestsAfter = in.number<uint32_t>("delete_requests_after");
      settings.ValidateRequestsOnAdd = in.flag("validate_requests_on_add");
      // Checked after all fields are read; on an error the half-filled settings are dropped.
      return in.error();
    });
    if (error) return error;
    return settings;
  });
}

Error Sqlite3Storage::SetGlobalSettings(const GlobalSettings& settings) {
  return withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      // Values bind by position: the sixth, DeleteRequestsAfter, fills the sixth placeholder. An
      // update never creates the row, so it must already exist.
      auto written = tx.execute(
          "update global_settings set scripts_path = ?, invert_cd_status = ?, header_lines = ?, "
          "footer_lines = ?, block_on_print_errors = ?, delete_requests_after = ?, "
          "validate_requests_on_add = ? where id = 0",
          {settings.ScriptsPath, settings.InvertCashDrawerStatusFlag, settings.AdditionalHeaderLines,
           settings.AdditionalFooterLines, settings.BlockQueueOnPrintErrors, int64_t{settings.DeleteRequestsAfter},
           settings.ValidateRequestsOnAdd});
      return written ? Error() : written.error();
    });
  });
}

}  // namespace Korvel::Storage
