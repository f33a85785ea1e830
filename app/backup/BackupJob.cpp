#include "app/backup/BackupJob.h"


#include "platform/core/SysUtils.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace app {

std::string connection_string(const std::string& servidor, const std::string& banco) {
    return "Provider=SQLOLEDB.1;Persist Security Info=False;"
           "Data Source=" + Trim(servidor) + ";"
           "Initial Catalog=" + Trim(banco) + ";"
           "User ID = BKP;"
           "Password=" + std::string(kBackupPassword);
}

namespace {

// A name SQL Server takes bare: a letter, "_", "@" or "#", then letters,
// digits, "_", "@", "#" or "$". Only ASCII is taken bare: a character beyond
// it may be a letter or a sign that looks like one (U+FF07, a fullwidth
// apostrophe), and brackets serve both.
bool regular_identifier(const std::string& name) {
    if (name.empty()) return false;
    const auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto first = static_cast<unsigned char>(name[0]);
    if (!letter(first) && first != '_' && first != '@' && first != '#') return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '@' && c != '#' && c != '$') return false;
    }
    return true;
}

}  // namespace

std::string use_statement(const std::string& banco) {
    // Blanks around a bare name are only white space to the server; any other
    // name (a blank inside, a leading digit, a hyphen) is bracketed as the
    // server quotes names ("]" is refused before the batch is built).
    const std::string name = Trim(banco);
    return regular_identifier(name) ? "USE " + banco : "USE [" + name + "]";
}

std::vector<std::string> backup_batch(const std::string& banco, const std::string& caminho) {
    // The names stand in Unicode texts (N'...') and variables (NVARCHAR): a
    // text without N is converted to the server's code page, which turns a
    // sign outside it into its look-alike (U+FF07 into an apostrophe) inside
    // the statement that EXEC runs.
    return {
        use_statement(banco),
        "",
        "DECLARE @sSELECT NVARCHAR(4000)    ",
        "DECLARE @sNomeArquivo NVARCHAR(200) ",
        "SET @sNomeArquivo = N'Backup_" + banco +
            "_'+dbo.fFormatDate('AAAAMMDD',GETDATE()) +'_'+ dbo.fFormatDate('HHmmSS',GETDATE())+'.bak'",
        "",
        "SET @sSELECT = N'BACKUP DATABASE [" + banco + "] TO  DISK = N''" + caminho +
            "\\'+ @sNomeArquivo +N''' WITH NOFORMAT, INIT,  NAME = N''" + banco +
            "-Full Database Backup'', SKIP, NOREWIND, NOUNLOAD, STATS = 10'",
        "",
        "EXEC(@sSELECT)",
        "",
        "SELECT @sNomeArquivo NomeArquivo",
    };
}

namespace {

[[noreturn]] void refuse_value(const std::string& key, const std::string& what, const char* where) {
    throw Exception("O valor de " + key + " em KESTROVAN.INI contém " + what + " e não pode ser usado " + where);
}

}  // namespace

void check_batch_value(const std::string& key, const std::string& value, BatchPlace place) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        std::string what;
        if (c == '\'') what = "um apóstrofo (')";
        else if (c == ']') what = "um colchete (])";
        else if (c == ';' && place == BatchPlace::Bare) what = "um ponto e vírgula (;)";
        else if (c == '\r' || c == '\n') what = "uma quebra de linha";
        else if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "%u", static_cast<unsigned>(c));
            what = std::string("um caractere de controle (código ") + code + ")";
        } else if (c >= 0xF0 && i + 3 < value.size()) {
            // Four bytes of UTF-8: a character beyond the Basic Multilingual
            // Plane, which the driver cannot convert for the server (it
            // fails the login, and the batch, with a conversion error).
            const unsigned code_point = (c & 0x07u) << 18 | (static_cast<unsigned char>(value[i + 1]) & 0x3Fu) << 12 |
                                        (static_cast<unsigned char>(value[i + 2]) & 0x3Fu) << 6 |
                                        (static_cast<unsigned char>(value[i + 3]) & 0x3Fu);
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", code_point);
            what = std::string("o caractere ") + code +
                   ", fora do Plano Multilíngue Básico, que o driver não transmite ao servidor,";
        }
        if (!what.empty()) refuse_value(key, what, "no comando de cópia de segurança");
    }
}

void check_connection_value(const std::string& key, const std::string& value) {
    for (const char c : value) {
        const char* what = c == ';'   ? "um ponto e vírgula (;)"
                           : c == '=' ? "um sinal de igual (=)"
                           : c == '{' ? "uma chave ({)"
                           : c == '}' ? "uma chave (})"
                                      : nullptr;
        if (what) refuse_value(key, what, "na conexão com o servidor");
    }
}

void check_settings_file(const std::string& ini, int read_error, bool not_a_file, std::uint64_t size,
                         std::uint64_t max_size) {
    if (not_a_file)
        throw Exception("O arquivo de configuração " + ini + " não pode ser lido: não é um arquivo comum");
    if (read_error == 0 || read_error == ENOENT) return;
    if (read_error == EFBIG && size > max_size)
        throw Exception("O arquivo de configuração " + ini + " não pode ser lido: tem " + std::to_string(size) +
                        " bytes, mais que os " + std::to_string(max_size) +
                        " que um arquivo de configuração pode ter");
    throw Exception("O arquivo de configuração " + ini + " não pode ser lido: " + SysErrorMessage(read_error));
}

void check_required_value(const std::string& ini, const std::string& key, const std::string& value) {
    if (!Trim(value).empty()) return;
    if (!FileExists(ini)) {
        throw Exception("O arquivo de configuração " + ini + " não existe: a chave " + key +
                        " da seção [Kestrovan] é necessária para o comando de cópia de segurança");
    }
    throw Exception("O valor de " + key + " em " + ini + " (seção [Kestrovan]) está vazio ou ausente e é necessário "
                    "para o comando de cópia de segurança");
}

bool is_plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\*?\0", 5)) == std::string::npos;
}

bool is_asked_backup_name(const std::string& banco, const std::string& name) {
    static constexpr std::string_view kNight = "_########_######.bak";
    const std::string prefix = "Backup_" + banco;
    if (name.size() != prefix.size() + kNight.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = 0; i < kNight.size(); ++i) {
        const char c = name[prefix.size() + i];
        if (kNight[i] == '#' ? !(c >= '0' && c <= '9') : c != kNight[i]) return false;
    }
    return true;
}

std::string archive_path_for(const std::string& backup_path) {
    const std::size_t slash = backup_path.find_last_of('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t bak = backup_path.rfind(".bak");
    if (bak == std::string::npos || bak < name_start) return backup_path + ".zip";
    return backup_path.substr(0, bak) + ".zip" + backup_path.substr(bak + 4);
}

std::string backup_folder_path(const std::string& caminho) {
    std::string folder = caminho;
    for (char& c : folder)
        if (c == '\\') c = '/';
    return folder;
}

std::string backup_file_path(const std::string& caminho, const std::string& nome_arquivo) {
    return backup_folder_path(caminho) + "/" + nome_arquivo;
}

std::string run_lock_name(const std::string& banco) {
    // The archive writer's scan matches names without regard to ASCII case,
    // so names that differ only so are one; "/" and "\\" are not kept as
    // they are in a file name, nor is "%", so no two names meet.
    std::string key;
    for (const char ch : banco) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(c));
            key += escaped;
        } else {
            key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : ch;
        }
    }
    // A name too long for a file name of its own (with the folder's device
    // and inode the lock adds) is known by a digest of it (FNV-1a, 64 bits).
    if (key.size() > 180) {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        char digest[24];
        std::snprintf(digest, sizeof digest, "#%016llx", static_cast<unsigned long long>(hash));
        key = digest;
    }
    return std::string(kProgramName) + "-" + key;
}

bool wants_packing(const std::string& compactar_arquivo) {
    return Trim(compactar_arquivo) == "S";
}

} // namespace app
