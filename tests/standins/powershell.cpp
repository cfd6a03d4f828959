// Stand-in for Windows PowerShell, for exactly the two command texts of the
// installer's verified download, and for the query of process figures that PM2
// makes (process_figures.h); anything else is refused.
//
//   powershell -NoProfile -NonInteractive -Command "<download>"
//     $ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue';
//     [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol
//     -bor [Net.SecurityProtocolType]::Tls12; Invoke-WebRequest -Uri '<url>' -OutFile $env:<NAME> -UseBasicParsing
//     (the file's path in the environment variable NAME, never in the text)
//   powershell -NoProfile -NonInteractive -Command "<digest check>"
//     $ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '<file>').Hash
//     -ne '<hex>') { exit 1 }
//
// Downloads come from the world setting "downloads": one line per address,
// "<url><TAB><fixture file>", "<url><TAB>FAIL" for a network failure, or
// "<url><TAB>WAIT:<fixture file>" for a download that goes on until the world
// file downloads-released appears. Every requested address is recorded in the
// world file downloads.log; an address that is not in the table, or a fixture
// that does not exist, is refused. The setting "download-failures" makes the
// first fetches of an address fail as a dropped connection does, with or without
// the first half of the file left behind.

#include "process_figures.h"
#include "standin.h"
#include "world_settings.h"

#include <windows.h>
#include <bcrypt.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kTool[] = L"powershell";

const std::wstring kDownloadPrefix =
    L"$ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue'; "
    L"[Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor "
    L"[Net.SecurityProtocolType]::Tls12; Invoke-WebRequest -Uri '";
const std::wstring kDigestPrefix =
    L"$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '";

// Takes "<value>" + separator off the front of text.
bool TakeQuoted(std::wstring& text, const std::wstring& separator, std::wstring& value)
{
    const std::size_t end = text.find(separator);
    if (end == std::wstring::npos) {
        return false;
    }
    value = text.substr(0, end);
    text = text.substr(end + separator.size());
    return value.find(L'\'') == std::wstring::npos;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

bool IsVariableName(const std::wstring& name)
{
    return !name.empty() && name.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                                std::wstring::npos;
}

std::wstring FullPath(const std::wstring& relative)
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetFullPathNameW(relative.c_str(), MAX_PATH, buffer, nullptr);
    return std::wstring(buffer, length);
}

// How many fetches of the address have been asked for so far, this one included.
int FetchesOf(const std::wstring& url)
{
    bool ok = false;
    int count = 0;
    for (const std::string& line :
         standin::SplitLines(standin::ReadFileBytes(standin::WorldPath(L"downloads.log"), ok))) {
        count += standin::FromUtf8(line) == url ? 1 : 0;
    }
    return count;
}

// Whether this fetch of the address is one that the test lets fail, and if so
// whether it leaves part of the file.
bool FetchDrops(const std::wstring& url, bool& leavesPartialFile)
{
    bool ok = false;
    const std::string table = standin::ReadFileBytes(standin::WorldPath(standin::setting::kDownloadFailures), ok);
    for (const std::string& line : standin::SplitLines(table)) {
        const std::vector<std::wstring> fields = standin::SplitFields(standin::FromUtf8(line), L'\t');
        wchar_t* end = nullptr;
        const long times = fields.size() == 3 ? std::wcstol(fields[1].c_str(), &end, 10) : 0;
        if (fields.size() != 3 || fields[1].empty() || *end != L'\0' || times < 1 ||
            (fields[2] != L"partial" && fields[2] != L"nothing")) {
            standin::Refuse(kTool, L"a line of download-failures not understood: " + standin::FromUtf8(line));
        }
        if (fields[0] == url) {
            leavesPartialFile = fields[2] == L"partial";
            return FetchesOf(url) <= times;
        }
    }
    return false;
}

int Download(const std::wstring& url, const std::wstring& outFile)
{
    standin::AppendLine(standin::WorldPath(L"downloads.log"), standin::ToUtf8(url));
    bool ok = false;
    const std::string table = standin::ReadFileBytes(standin::WorldPath(standin::setting::kDownloads), ok);
    std::wstring source;
    for (const std::string& line : standin::SplitLines(table)) {
        const std::vector<std::wstring> fields = standin::SplitFields(standin::FromUtf8(line), L'\t');
        if (fields.size() == 2 && fields[0] == url) {
            source = fields[1];
        }
    }
    // Every address that the installer may fetch is in the test's table: any
    // other is a mistyped address in the script, not a failed download.
    if (source.empty()) {
        standin::Refuse(kTool, L"download of an address that the test PC does not serve: " + url);
    }
    if (source == L"FAIL") {
        standin::WriteErr("Invoke-WebRequest : The underlying connection was closed: An unexpected error occurred on "
                          "a send.\n");
        return 1;
    }
    const std::wstring waitPrefix = L"WAIT:";
    if (source.rfind(waitPrefix, 0) == 0) {
        source = source.substr(waitPrefix.size());
        int waited = 0;
        for (; waited < 1200 && !standin::HasSetting(standin::setting::kDownloadsReleased); ++waited) {
            Sleep(50);
        }
        if (waited == 1200) {
            standin::Refuse(kTool, L"the test never let the waiting download of " + url + L" finish");
        }
    }
    if (!standin::IsExistingFile(source)) {
        standin::Refuse(kTool, L"the test serves a fixture that does not exist: " + source);
    }
    bool leavesPartialFile = false;
    if (FetchDrops(url, leavesPartialFile)) {
        if (leavesPartialFile) {
            bool read = false;
            const std::string bytes = standin::ReadFileBytes(source, read);
            if (!read || !standin::WriteFileBytes(outFile, bytes.substr(0, bytes.size() / 2))) {
                standin::Refuse(kTool, L"cannot leave part of " + source + L" in " + outFile);
            }
        }
        standin::WriteErr("Invoke-WebRequest : Unable to read data from the transport connection: An existing "
                          "connection was forcibly closed by the remote host.\n");
        return 1;
    }
    if (!CopyFileW(source.c_str(), outFile.c_str(), FALSE)) {
        standin::WriteErr("Invoke-WebRequest : Access to the path '" + standin::ToUtf8(FullPath(outFile)) +
                          "' is denied.\n");
        return 1;
    }
    return 0;
}

bool Sha256(const std::string& bytes, std::wstring& hex)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        return false;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32];
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
              BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                             static_cast<ULONG>(bytes.size()), 0) == 0 &&
              BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash != nullptr) {
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    const wchar_t digits[] = L"0123456789ABCDEF";
    hex.clear();
    for (const unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return ok;
}

int CheckDigest(const std::wstring& file, const std::wstring& expected)
{
    bool ok = false;
    const std::string bytes = standin::ReadFileBytes(file, ok);
    if (!ok) {
        standin::WriteErr("Get-FileHash : Cannot find path '" + standin::ToUtf8(FullPath(file)) +
                          "' because it does not exist.\n");
        return 1;
    }
    std::wstring actual;
    if (!Sha256(bytes, actual)) {
        standin::Refuse(kTool, L"SHA-256 is not available");
    }
    // PowerShell's -ne compares strings without regard to case.
    return standin::EqualsIgnoringCase(actual, expected) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    if (standin::IsProcessFiguresQuery(arguments)) {
        return standin::AnswerProcessFiguresQuery(arguments);
    }
    if (arguments.size() != 4 || arguments[0] != L"-NoProfile" || arguments[1] != L"-NonInteractive" ||
        arguments[2] != L"-Command") {
        standin::Refuse(kTool, L"expected -NoProfile -NonInteractive -Command <text>");
    }
    std::wstring text = arguments[3];
    std::wstring url, file, digest;
    if (StartsWith(text, kDownloadPrefix)) {
        text = text.substr(kDownloadPrefix.size());
        std::wstring variable;
        if (TakeQuoted(text, L"' -OutFile $env:", url) && TakeQuoted(text, L" -UseBasicParsing", variable) &&
            text.empty() && StartsWith(url, L"https://") && IsVariableName(variable)) {
            file = standin::EnvironmentValue(variable.c_str());
            if (file.empty()) {
                standin::Refuse(kTool, L"-OutFile names the variable " + variable + L", which is not set");
            }
            return Download(url, file);
        }
    } else if (StartsWith(text, kDigestPrefix)) {
        text = text.substr(kDigestPrefix.size());
        if (TakeQuoted(text, L"').Hash -ne '", file) && TakeQuoted(text, L"') { exit 1 }", digest) && text.empty() &&
            digest.size() == 64) {
            return CheckDigest(file, digest);
        }
    }
    standin::Refuse(kTool, L"command text not understood: " + arguments[3]);
}
