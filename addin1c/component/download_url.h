// The host of the maker's download site, chosen when the add-in is built.
#pragma once

#ifndef PLIX_ADDIN_DOWNLOAD_HOST
#define PLIX_ADDIN_DOWNLOAD_HOST "https://downloads.example.com"
#endif

namespace Quen::Component1C::FiscalPrinter {
inline constexpr const char* kDownloadHost = PLIX_ADDIN_DOWNLOAD_HOST;
}
