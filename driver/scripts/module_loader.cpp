#include "driver/scripts/module_loader.h"

#include <cstring>
#include <optional>

#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/scripts/builtin_catalogue.h"
#include "driver/scripts/bytecode_cache.h"
#include "driver/scripts/engine_calls.h"
#include "driver/scripts/script_sources.h"
#include "driver/utils/encodings.h"

namespace Plix10::Scripts {

namespace {

constexpr const char* kFolderKey = "scriptsPath";
constexpr const char* kCategory = FiscalPrinter::LogCategories::FiscalPrinter;

// Called with the native compiler; returns the global `require`. It uses
// only globals, so it loses nothing when loaded from bytecode.
constexpr const char* kLoader = R"JS(function (compileModule) {
    var loaded = {};
    Duktape.modLoaded = loaded;
    function resolve(id, parentId) {
        if (typeof id !== 'string') throw new TypeError('invalid module id: ' + id);
        var terms = id.split('/');
        var out = [];
        if (terms[0] === '.' || terms[0] === '..') {
            if (typeof parentId === 'string') {
                out = parentId.split('/');
                out.pop();
            }
        }
        for (var i = 0; i < terms.length; i++) {
            var term = terms[i];
            if (term === '') throw new TypeError('cannot resolve module id: ' + id);
            if (term === '.') continue;
            if (term === '..') {
                if (out.length === 0) throw new TypeError('cannot resolve module id: ' + id);
                out.pop();
                continue;
            }
            out.push(term);
        }
        if (out.length === 0) throw new TypeError('cannot resolve module id: ' + id);
        return out.join('/');
    }
    function makeRequire(parentId) {
        var require = function (id) {
            // An id of one term is its own resolution: requires of the
            // built-in modules skip splitting and joining it.
            var plain = typeof id === 'string' && id.indexOf('/') < 0 && id !== '' && id !== '.' && id !== '..';
            var resolved = plain ? id : resolve(id, parentId);
            var cached = loaded[resolved];
            if (cached !== undefined) return cached.exports;
            var exports = {};
            var module = { exports: exports, id: resolved };
            var inner = makeRequire(resolved);
            loaded[resolved] = module;
            try {
                var source = Duktape.modSearch(resolved, inner, exports, module);
                if (typeof source === 'string') {
                    compileModule(source, resolved).call(exports, inner, exports, module);
                }
            } catch (e) {
                delete loaded[resolved];
                throw e;
            }
            return module.exports;
        };
        require.id = parentId;
        return require;
    }
    return makeRequire(undefined);
})JS";

// The built-in module text of that id when `source` is exactly it; null
// otherwise.
const char* sameBuiltInModule(const char* id, const char* source, size_t size) noexcept {
  try {
    if (std::strncmp(id, "plix10_", 7) != 0) return nullptr;
    const char* text = findBuiltInScript(BuiltInKind::Module, id);
    if (text && std::strlen(text) == size && std::memcmp(text, source, size) == 0) return text;
  } catch (...) {
  }
  return nullptr;
}

// The module text wrapped into a module function, compiled with the id as its
// file name so that stack traces name the module.
//
// A built-in module's text is compiled once per process: the wrapped program
// is kept as bytecode and loaded into later heaps. Whatever answered the
// search, only a text identical to the built-in one takes the cached code.
duk_ret_t compileModule(duk_context* context) {
  duk_size_t size = 0;
  const char* source = duk_require_lstring(context, 0, &size);
  const char* id = duk_require_string(context, 1);
  const char* builtIn = sameBuiltInModule(id, source, size);
  BuiltInKey key;
  if (builtIn) {
    builtInKey(key, 'm', builtIn);
    if (pushCachedFunction(context, key)) {
      duk_call(context, 0);
      return 1;
    }
  }
  duk_push_string(context, "(function (require, exports, module) {");
  duk_dup(context, 0);
  duk_push_string(context, "\n})");
  duk_concat(context, 3);
  duk_dup(context, 1);
  duk_compile(context, DUK_COMPILE_EVAL);
  if (builtIn) cacheFunction(context, key);
  duk_call(context, 0);
  return 1;
}

void logModule(bool error, const wchar_t* format, const std::wstring& id) noexcept {
  try {
    if (error) {
      Logger::instance().error(kCategory, format, id.c_str());
    } else {
      Logger::instance().info(kCategory, format, id.c_str());
    }
  } catch (...) {
  }
}

// What a search found: a built-in text (kept by the process) or another one.
struct FoundModule {
  const char* builtIn = nullptr;
  std::optional<std::string> text;
};

FoundModule searchModule(const std::string& id, const std::string& folder) {
  const std::wstring wideId = Utils::Encodings::to_wchar(id, Utils::Encodings::Utf8);
  FoundModule found;
  if ((found.text = uploadedLibraryModule(wideId))) return found;
  if (id.rfind("plix10_", 0) == 0) {
    logModule(false, L"Запрос на подключение встроенной библиотеки [%ls]", wideId);
    const char* text = findBuiltInScript(BuiltInKind::Module, id);
    if (text && *text) {
      found.builtIn = text;
      return found;
    }
  } else {
    logModule(false, L"Запрос на подключение внешней библиотеки [%ls]", wideId);
    if ((found.text = readScriptFile(joinScriptPath(folder, id + ".js")))) return found;
  }
  logModule(true, L"Не удалось загрузить модуль [%ls]", wideId);
  return found;
}

// A built-in module text is an engine string with no tie to any global
// environment, so the heap keeps the one it made: later requests take it
// as it is rather than copy and intern tens of kilobytes again.
duk_ret_t pushBuiltInText(duk_context* context, void* data) {
  const char* text = static_cast<const char*>(data);
  BuiltInKey key;
  builtInKey(key, 't', text);
  duk_push_heap_stash(context);
  if (!duk_get_prop_string(context, -1, key)) {
    duk_pop(context);
    duk_push_string(context, text);
    duk_dup_top(context);
    duk_put_prop_string(context, -3, key);
  }
  duk_remove(context, -2);
  return 1;
}

// 1 with the text pushed, 0 with nothing, -1 with an error value pushed.
int searchAndPush(duk_context* context, const char* id) noexcept {
  try {
    const FoundModule found = searchModule(id, scriptsFolderOf(context));
    if (found.builtIn)
      return duk_safe_call(context, pushBuiltInText, const_cast<char*>(found.builtIn), 0, 1) == DUK_EXEC_SUCCESS ? 1
                                                                                                                 : -1;
    if (!found.text) return 0;
    return pushTextProtected(context, *found.text) ? 1 : -1;
  } catch (...) {
    duk_push_error_object(context, DUK_ERR_ERROR, "module search failed");
    return -1;
  }
}

duk_ret_t modSearch(duk_context* context) {
  const char* id = duk_require_string(context, 0);
  const int found = searchAndPush(context, id);
  if (found < 0) return duk_throw(context);
  return found;
}

}  // namespace

void installModuleLoader(duk_context* context, const char* scriptsFolder) {
  duk_push_global_stash(context);
  duk_push_string(context, scriptsFolder);
  duk_put_prop_string(context, -2, kFolderKey);
  duk_pop(context);

  duk_get_global_string(context, "Duktape");
  duk_push_c_function(context, modSearch, 4);
  duk_put_prop_string(context, -2, "modSearch");
  duk_pop(context);

  pushBuiltInFunction(context, "module_loader", kLoader, "module_loader", DUK_COMPILE_FUNCTION);
  duk_push_c_function(context, compileModule, 2);
  duk_call(context, 1);
  duk_put_global_string(context, "require");
}

std::string scriptsFolderOf(duk_context* context) {
  duk_push_global_stash(context);
  duk_get_prop_string(context, -1, kFolderKey);
  const char* folder = duk_get_string(context, -1);
  std::string text = folder ? folder : "";
  duk_pop_2(context);
  return text;
}

}  // namespace Plix10::Scripts
