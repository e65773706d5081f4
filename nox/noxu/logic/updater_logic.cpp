/*
 * Polls for updates and runs the installers it finds. MainLoop ticks at the polling interval;
 * getUpdates learns the installed versions, obtains a token, fetches the list and passes the
 * filtered entries through addUpdatesToList down to checkDownloadUpdate, which sets an Update's
 * Flag once the file on disk matches the announced size and MD5. processUpdate then runs what is
 * flagged. The two halves share gotUpdates_ and agentAnswered_, so getUpdates has to come first,
 * and the package format has to be settled before either. The token in otaToken_ is carried from
 * one poll to the next.
 */
#include "nox/noxu/logic/updater_logic.h"

#include <cctype>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/helpers/cache_files.h"
#include "nox/noxu/helpers/files.h"
#include "nox/noxu/helpers/package_managers.h"
#include "nox/noxu/helpers/url_file_name.h"
#include "nox/noxu/helpers/versions.h"
#include "services/platform/go_format.h"

namespace Nox::Noxu::Logic {

using namespace Plix10::Services;
using OtaClient::OtaInstance;

namespace {

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, which bytes above 0x7F would be where
  // char is signed; hence the cast.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives "noxa" for "noxa agent", and an empty string when the text is empty or only blanks.
std::string firstWord(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const auto end = text.find_first_of(" \t\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The result as "%+v" prints the record.
std::string describeResult(const RunExecutable::ProcessResult& result) {
  return "{StdOut:" + result.StdOut + " StdErr:" + result.StdErr + " ExitCode:" + std::to_string(result.ExitCode) +
         " Err:<nil>}";
}

}  // namespace

// agentClient_ is built from the members, not the moved-from parameters, so in the class it must
// stay declared after log_, seams_ and agentConn_. The logger is held by reference and must
// outlive this object.
UpdaterLogic::UpdaterLogic(Context context, std::shared_ptr<Config::IConfig> config, const Logging::Logger& log,
                           LogicSeams seams, std::shared_ptr<grpc::Channel> agentConnection)
    : ctx_(std::move(context)),
      log_(log),
      cnf_(std::move(config)),
      seams_(std::move(seams)),
      agentConn_(std::move(agentConnection)),
      agentClient_(std::make_unique<Agent::Client>(agentConn_, log_, seams_.monitoring,
                                                   Agent::MonitoringSeams{seams_.time, seams_.runner})) {}

Result<std::unique_ptr<UpdaterLogic>> NewUpdaterLogic(Context context, std::shared_ptr<Config::IConfig> config,
                                                      const Logging::Logger& log, LogicSeams seams) {
  // The address has to be read here, before config is moved into the new object.
  auto connection = Agent::setupConnection(config->GetSettings().Agent.GRPCAddress());
  if (!connection.ok()) return wrapError("ошибка подключения к Агенту", connection.error());
  return std::make_unique<UpdaterLogic>(std::move(context), std::move(config), log, std::move(seams),
                                        std::move(*connection));
}

std::filesystem::path UpdaterLogic::installersFolder() const {
  return std::filesystem::path(cnf_->GetSettings().Common.AppDir) / "installers";
}

Error UpdaterLogic::MainLoop() {
  // The interval is read once, so a later change of the setting does not affect a running loop.
  Ticker ticker(seams_.time, cnf_->GetSettings().OTA.PollingInterval);
  // The format found here is what findInstanceByProduct demands of an entry's link and what
  // runInstaller passes on.
  pkgFormat_ = Helpers::DetectPackageManagers()["winget"];
  log_.Debug().msg("Выбран формат пакетов обновления: " + pkgFormat_);
  if (auto failure = agentClient_->StartMonitoring()) {
    log_.Error().msg("Ошибка запуска мониторинга ping: " + errorText(failure));
    return failure;
  }
  // The results of both halves are dropped on purpose: a failed poll is logged where it fails and
  // the next tick tries again. The first poll comes one interval after the start, not at once.
  while (ticker.next(ctx_)) {
    (void)getUpdates();
    (void)processUpdate();
  }
  agentClient_->StopMonitoring();
  return {};
}

// Collects the installed versions into products_ first, because the entries are compared with them
// at the end. A failure to set up the connection or to get the list ends the poll with that error;
// a failed download or a refused file name is only logged.
Error UpdaterLogic::getUpdates() {
  products_[kServiceProduct] = ProductInfo{"windows", "386", kServiceVersion};
  gotUpdates_.Updater.Flag = false;
  log_.Debug().msg(std::string("Текущая версия NOX-updater windows 386 ") + kServiceVersion);

  // A connection of the poll's own, apart from the watchdog's.
  auto connection = Agent::setupConnection(cnf_->GetSettings().Agent.GRPCAddress());
  if (!connection.ok()) {
    log_.Warn().msg("не получилось подключиться к агенту-сервису ГЛИМ: " + errorText(connection.error()));
    return connection.error();
  }
  Agent::Client agent(*connection, log_);

  log_.Info().msg("Пробуем достать версию Агента NOX gRPC...");
  auto info = agent.GetInfo(ctx_);
  // Remembered for processUpdate, which picks the installer's arguments by it.
  agentAnswered_ = info.ok();
  bool agentFailureCoded = false;
  if (info.ok()) {
    log_.Info().msg("Успешно достали версию Агента NOX gRPC, версия: " + info->version());
  } else if (const auto coded = CommonErrors::findCustomError(info.error())) {
    agentFailureCoded = true;
    // An error with code 9 is left out of the log but still counts as a coded failure below.
    if (coded->Code != 9) log_.Error().msg("Ошибка обмена с Агентом NOX: " + errorText(info.error()));
  }

  gotUpdates_.NOXA.Flag = false;
  gotUpdates_.NOXA.Version.clear();
  std::string version;
  if (info.ok()) {
    version = info->version();
    gotUpdates_.NOXA.Version = version;
  } else {
    // The registry is asked only when the agent did not answer, so the version reported by a
    // running agent takes precedence.
    auto installed = Helpers::GetInstalledAppVersion(kAgentDisplayName, *seams_.registry);
    if (installed.ok()) {
      version = *installed;
    } else {
      log_.Error().msg("Ошибка выделения версии Агента NOX из реестра Windows: " + errorText(installed.error()));
      // Any offered agent is newer: a missing agent gets installed.
      version = "0.0.0.0";
    }
    if (version.empty() && agentFailureCoded) version = kServiceVersion;
  }
  // An empty version is not recorded. If products_ has no entry for the agent from an earlier poll
  // either, addUpdateToListWithAction finds nothing to compare with and skips the agent's entries.
  if (!version.empty()) {
    products_[kAgentProduct] = ProductInfo{"windows", "386", version};
    log_.Debug().msg("Текущая версия Агента NOX windows 386 " + version);
  }

  const std::string& defaultToken = cnf_->DefaultToken();
  if (otaToken_.empty()) otaToken_ = defaultToken;
  // The agent is asked only while the default token is in use; once it has given another, later
  // polls keep that one. If it gives an empty password, the check above puts the default back on
  // the next poll and the agent is asked again.
  if (otaToken_ == defaultToken) {
    auto settings = agent.GetOTAConnectionSettings(ctx_);
    if (settings.ok()) {
      otaToken_ = settings->password();
    } else if (const auto coded = CommonErrors::findCustomError(settings.error()); coded && coded->Code != 9) {
      log_.Error().msg("Ошибка обмена с Агентом NOX: " + errorText(settings.error()));
    }
  }

  // Made anew in each poll because the token may have just changed.
  OtaClient::Client ota(cnf_->GetSettings(), otaToken_, defaultToken, log_, seams_.rest);
  auto list = ota.GetUpdates(ctx_);
  if (!list.ok()) {
    log_.Error().msg("Ошибка получения списка обновлений " + errorText(list.error()));
    // The agent renews its token; one the server no longer takes is
    // forgotten, so that the next poll asks the agent again.
    if (errorAs<OtaClient::CredentialsRefused>(list.error())) otaToken_ = defaultToken;
    return list.error();
  }
  if (!list->Data.empty()) addUpdatesToList(filterUpdates(list->Data));
  return {};
}

// The first entry that ends in a checked installer wins for its product. When a download fails the
// flag stays down, so a later entry of the same product still gets its turn.
void UpdaterLogic::addUpdatesToList(const std::vector<OtaInstance>& filtered) {
  for (const auto& entry : filtered) {
    if (gotUpdates_.NOXA.Flag && gotUpdates_.Updater.Flag) break;
    // Only the first word decides: "noxa agent" goes to the agent, while a package named "agent
    // noxa" is passed over.
    const auto word = firstWord(entry.PackageName);
    if (word.find(kAgentProduct) != std::string::npos && !gotUpdates_.NOXA.Flag)
      addUpdateToListWithAction(entry, kAgentProduct, gotUpdates_.NOXA);
    else if (word.find(kServiceProduct) != std::string::npos && !gotUpdates_.Updater.Flag)
      addUpdateToListWithAction(entry, kServiceProduct, gotUpdates_.Updater);
  }
}

void UpdaterLogic::addUpdateToListWithAction(const OtaInstance& entry, const std::string& product, Update& update) {
  // Without a recorded version there is nothing to compare with, so the entry is left alone.
  const ProductInfo* installed = nullptr;
  for (const auto& [key, info] : products_)
    if (key.starts_with(product)) installed = &info;
  if (installed == nullptr) return;
  auto selection = findInstanceByProduct(
      entry, product, *installed, pkgFormat_, [&](const std::string& have, const std::string& offered) {
        log_.Debug().msg(
            "Найдено обновление нужного формата под нужную ОС и "
            "архитектуру для " +
            upper(product) + ". Версия установленная: " + have + " обновления: " + offered);
      });
  if (!selection) return;
  log_.Debug().msg("Нашли обновление на сервере для " + product + " - " + selection->VersionName);
  (void)checkDownloadUpdate(*selection, update);
}

// Brings the installer into the folder and raises update.Flag as the very last step. FileName and
// Version are filled in before the checks, so they alone do not mean that the file may run.
Error UpdaterLogic::checkDownloadUpdate(const UpdateInstance& selection, Update& update) {
  update.FileName = Helpers::GetFileNameFromURL(selection.Meta.URL);
  update.Version = selection.VersionName;
  const auto folder = installersFolder();
  const auto target = folder / update.FileName;
  // The name comes from the update server: it must stay a plain file name
  // inside the installers folder.
  if (!installerNameAccepted(update.FileName) || target.parent_path() != folder) {
    auto refused = newError("недопустимое имя файла обновления " + goQuote(update.FileName) + " в ссылке " +
                            goQuote(selection.Meta.URL));
    log_.Error().msg(errorText(refused));
    return refused;
  }
  if (auto failure = Helpers::CheckOrCreateDir(folder, std::filesystem::perms(0755))) {
    log_.Error().msg("Ошибка создания каталога для обновлений " + errorText(failure));
    return failure;
  }
  // A file left from an earlier poll that still matches is used without a download; otherwise the
  // check also says from which byte to go on.
  const auto check = isValidUpdate(target, selection);
  if (!check.valid) {
    OtaClient::Client ota(cnf_->GetSettings(), otaToken_, cnf_->DefaultToken(), log_, seams_.rest);
    // Where the list announces no positive size, -1 is passed in its place.
    if (auto failure = ota.GetFile(ctx_, selection.Meta.URL, target, check.offset,
                                   selection.Meta.Size > 0 ? selection.Meta.Size : -1)) {
      log_.Warn().msg("Ошибка загрузки файла обновления: " + errorText(failure));
      return failure;
    }
    log_.Info().msg("Получение обновления выполнено...");
    // The whole file is checked again, including any part kept from before. With a wrong digest
    // the check also deletes it, so the next poll starts from the first byte.
    if (!isValidUpdate(target, selection).valid) {
      auto failure = newError("загруженный файл не прошёл финальную проверку целостности");
      log_.Error().msg(errorText(failure) + ": " + target.filename().string());
      return failure;
    }
  }
  update.Flag = true;
  return {};
}

// Decides by length first and reads the digest only when the length is exact. It also cleans up: a
// file that can be neither run nor resumed is deleted, while a valid or partial one is kept.
CacheCheck UpdaterLogic::isValidUpdate(const std::filesystem::path& file, const UpdateInstance& selection) {
  const std::string name = file.filename().string();
  std::error_code failure;
  // The overload with an error code does not throw; any failure to read the size is treated as a
  // missing file.
  const auto size = std::filesystem::file_size(file, failure);
  if (failure) {
    log_.Debug().msg("Файл " + name + " не найден, загрузка с начала");
    return {false, 0};
  }
  const auto fileSize = static_cast<int64_t>(size);
  if (fileSize == selection.Meta.Size) {
    auto digests = Helpers::GetCacheFileList(file.parent_path(), Helpers::kHashMd5);
    // Hexadecimal digests may differ in case between the list and the local calculation, so both
    // are lowered.
    if (digests.ok() && digests->contains(name) && lower(digests->at(name).Cache) == lower(selection.Meta.Md5)) {
      log_.Debug().msg("Файл " + name + " корректен");
      return {true, 0};
    }
    log_.Debug().msg("Файл " + name + " неверный MD5, загрузка с начала");
    // A failed removal is ignored; the returned offset of 0 asks for a full download either way.
    std::filesystem::remove(file, failure);
    return {false, 0};
  }
  // Longer than announced is no partial download of this file: resuming
  // past its end would never make it right.
  if (fileSize > selection.Meta.Size) {
    log_.Debug().msg("Файл " + name + " больше объявленного размера, загрузка с начала");
    std::filesystem::remove(file, failure);
    return {false, 0};
  }
  // Resuming steps back by the overlap, so the last 1048576 bytes on disk are requested again. A
  // file of 3145728 bytes goes on from 2097152; one of exactly 1048576 would go on from 0 and is
  // therefore treated as too small.
  if (fileSize > kResumeOverlap) {
    const int64_t offset = fileSize - kResumeOverlap;
    log_.Debug().msg("Файл " + name + " частично загружен, продолжаем с " + std::to_string(offset) + " байт");
    return {false, offset};
  }
  log_.Debug().msg("Файл " + name + " обновления слишком мал, начинаем загрузку с начала");
  std::filesystem::remove(file, failure);
  return {false, 0};
}

Error UpdaterLogic::runInstaller(const Update& update, const char* arguments, const char* failureText) {
  RunExecutable::RunExecutable runner(ctx_, log_, {seams_.runner, seams_.processes, {}});
  // The result is read only after the error has been ruled out.
  auto outcome = runner.ProcessTask(pkgFormat_, {}, installersFolder() / update.FileName, arguments);
  if (outcome.error) {
    log_.Error().msg(failureText + errorText(outcome.error));
    return outcome.error;
  }
  log_.Info().msg("Результат выполнения обновления " + describeResult(*outcome.result));
  return {};
}

// Runs the flagged installers one after the other, the service's before the agent's. If the first
// fails, the method returns at once and the agent's is not started.
Error UpdaterLogic::processUpdate() {
  if (gotUpdates_.Updater.Flag) {
    log_.Debug().msg("Запуск обновления `NOX-Updater` файлом " +
                     (installersFolder() / gotUpdates_.Updater.FileName).string());
    if (auto failure = runInstaller(gotUpdates_.Updater, kInstallerArguments,
                                    "Ошибка выполнения обновления Обновления Агента NOX "))
      return failure;
    // Lowered only after success, so a failed run leaves the flag up until getUpdates resets it.
    gotUpdates_.Updater.Flag = false;
  }
  if (gotUpdates_.NOXA.Flag) {
    log_.Debug().msg("Запуск обновления `NOX-Agent` файлом " +
                     (installersFolder() / gotUpdates_.NOXA.FileName).string());
    // The forced arguments are used only when the agent answered in the last poll. With a version
    // from the registry, or with none found, the plain ones are used.
    if (auto failure = runInstaller(gotUpdates_.NOXA, agentAnswered_ ? kForcedInstallerArguments : kInstallerArguments,
                                    "Ошибка выполнения обновления Агента NOX "))
      return failure;
    gotUpdates_.NOXA.Flag = false;
  }
  return {};
}

}  // namespace Nox::Noxu::Logic
