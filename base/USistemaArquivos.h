// The operating system's files, behind small functions with one POSIX file
// (base/posix/) and one Win32 file (base/win32/), chosen by the build. Every
// file operation of the program goes through here; nothing above base/ calls
// the system for a file.
//
// Paths are UTF-8 text with "/" as the separator, on both systems. On Windows
// they are turned into UTF-16 for the system's wide calls at each call, so
// accented names and names of 255 characters work, and a path of 260
// characters or more is given the "\\?\" prefix. Names are converted to
// Windows-1252 only to be shown or logged (NomeArquivoParaCp1252).
//
// A failure is reported as the system's own error number: errno on POSIX,
// GetLastError() on Windows. The predicates below tell its kind, and
// DescricaoErroSistema (base/USistemaTexto.h) words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest file name (one component) the file systems allow, in bytes on
// POSIX; in UTF-16 units on Windows.
constexpr std::size_t kNomeMaximo = 255;

// ---- errors ----

// The calling thread's last system error (errno / GetLastError()).
int UltimoErroSistema() noexcept;
// No such file or folder (ENOENT; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
bool ErroNaoExiste(int erro) noexcept;
// Refused for lack of rights on an existing entry, or a link where none may
// be followed (EACCES, EPERM, ELOOP; ERROR_ACCESS_DENIED,
// ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION).
bool ErroDePermissao(int erro) noexcept;
// Numbers for the failures the program finds itself, worded by the system:
// the path is no regular file (EISDIR; ERROR_DIRECTORY_NOT_SUPPORTED), the
// disk is full (ENOSPC; ERROR_DISK_FULL), the file would pass the process's
// size limit (EFBIG; ERROR_FILE_TOO_LARGE), a refusal (EPERM;
// ERROR_ACCESS_DENIED).
extern const int kErroNaoEhArquivo;
extern const int kErroDiscoCheio;
extern const int kErroArquivoGrande;
extern const int kErroRecusado;

// ---- what a path names ----

struct TInfoArquivo {
    enum class TTipo { Regular, Pasta, Link, Outro };
    TTipo Tipo = TTipo::Outro;
    // The file's identity on its disk: device and inode (POSIX), volume
    // serial number and file index (Windows). A rewrite by rename changes it.
    std::uint64_t Dispositivo = 0;
    std::uint64_t Inode = 0;
    std::int64_t Tamanho = 0;
    // Last write and last access, nanoseconds since 1970-01-01 UTC.
    std::int64_t EscritaNs = 0;
    std::int64_t AcessoNs = 0;
    // No write permission bit at all (POSIX), the read-only attribute
    // (Windows): the file is not to be replaced, by anyone.
    bool SomenteLeitura = false;
    // The permission bits, owner and group (POSIX; zero on Windows), and the
    // file attributes (Windows; zero on POSIX).
    std::uint32_t Modo = 0;
    std::uint32_t Dono = 0;
    std::uint32_t Grupo = 0;
    std::uint32_t Atributos = 0;

    bool Regular() const { return Tipo == TTipo::Regular; }
};

// What `caminho` names: with `seguirLink` a symbolic link (a reparse point on
// Windows) is followed to the file it names (stat), else it is described
// itself (lstat). nullopt with `*erro` set when it cannot be looked at.
std::optional<TInfoArquivo> InfoDoCaminho(const std::string& caminho, bool seguirLink, int* erro = nullptr);

// The file a path names: a symbolic link is followed (the file it names is
// what gets replaced, not the link). The path itself when it is no link or
// the link cannot be resolved.
std::string ArquivoApontado(const std::string& caminho);

// Whether this process may write the file at `caminho` (access(W_OK); on
// Windows, no read-only attribute). 0, or the system's error.
int ConferirEscrita(const std::string& caminho);
// Whether this process may read it. 0, or the system's error.
int ConferirLeitura(const std::string& caminho);
// Whether new files may be made in the folder `pasta` (write and search
// rights with the effective ids on POSIX; on Windows the folder exists). 0,
// or the system's error.
int ConferirPastaGravavel(const std::string& pasta);
// The bytes this process may still write on the disk of `pasta`; nullopt
// when the system cannot tell.
std::optional<std::uint64_t> EspacoLivre(const std::string& pasta);
// The largest file this process may write (RLIMIT_FSIZE); nullopt without a
// limit.
std::optional<std::uint64_t> LimiteTamanhoArquivo();

// ---- one open file ----

// An open file owned by one scope (a descriptor, a HANDLE): closed when it
// goes. Move only.
class TArquivoSistema {
public:
    TArquivoSistema() = default;
    ~TArquivoSistema();
    TArquivoSistema(TArquivoSistema&& outro) noexcept;
    TArquivoSistema& operator=(TArquivoSistema&& outro) noexcept;
    TArquivoSistema(const TArquivoSistema&) = delete;
    TArquivoSistema& operator=(const TArquivoSistema&) = delete;

    // An existing file, for reading; others may read, write, rename and
    // remove it meanwhile (FILE_SHARE_DELETE on Windows).
    static TArquivoSistema AbrirLeitura(const std::string& caminho, int& erro);
    // A new hidden temporary file for a replacement or a move: `modelo` is a
    // path whose name ends in "XXXXXX" (and begins with "."); the six X
    // become six letters or digits that make a name nobody has. The file is
    // open for writing, readable by its owner only (POSIX, mode 0600), hidden
    // (Windows: the hidden attribute; POSIX: the leading dot). `nome` gets
    // its path.
    static TArquivoSistema CriarTemporario(const std::string& modelo, std::string& nome, int& erro);
    // The file at `caminho` emptied or made, for writing, never through a
    // symbolic link, never blocking on something else than a file (a FIFO);
    // something else than a regular file there is refused with
    // kErroRecusado. Made hidden on Windows.
    static TArquivoSistema CriarOuTruncar(const std::string& caminho, int& erro);
    // The file at `caminho` opened for reading and writing, made when
    // missing (permission bits 0644 less the umask); when this process may
    // not write an existing file it is opened for reading. Not inherited by
    // child processes.
    static TArquivoSistema AbrirOuCriar(const std::string& caminho, int& erro);

    bool Aberto() const;

    // Reads up to `tamanho` bytes; the count (0 at the end), or -1 with the
    // error in UltimoErroSistema().
    long long Ler(char* destino, std::size_t tamanho);
    // Writes all of `dados` (going on after a signal); false with the error
    // in UltimoErroSistema().
    bool EscreverTudo(std::string_view dados);
    // Replaces the whole content by `dados`, from the start (the lock file's
    // process number). False on failure.
    bool SubstituirConteudo(std::string_view dados);
    // What the open file is (fstat). nullopt with the error in
    // UltimoErroSistema().
    std::optional<TInfoArquivo> Info() const;
    // Starts sending the bytes [inicio, inicio+tamanho) to the disk; with
    // `aguardar`, waits until they are there. A hint: failures show in the
    // ForcarAoDisco that follows (nothing on Windows).
    void EnviarAoDisco(std::int64_t inicio, std::int64_t tamanho, bool aguardar);
    // Forces the content (and what is needed to read it back) to disk: fsync
    // / fdatasync, FlushFileBuffers. False with the error in
    // UltimoErroSistema().
    bool ForcarAoDisco(bool soDados = false);
    // Gives this new file (a temporary file about to replace another, or the
    // copy of a moved file) the rights of `modelo` when given: the permission
    // bits, and the owner and group where the process may give them (POSIX;
    // what the system refuses with EPERM is left as it is); the attributes
    // but hidden (Windows). Without `modelo`: the rights of a new file
    // (`modoNovo`, or 0666 less the process's umask; Windows: normal
    // attributes). Also when the temporary file was made hidden, the result
    // is a visible file. False with the error in UltimoErroSistema().
    bool HerdarDireitos(const TInfoArquivo* modelo, std::optional<std::uint32_t> modoNovo = std::nullopt);
    // Sets the last access and last write of `modelo` on this file (a moved
    // file keeps its times). False with the error in UltimoErroSistema().
    bool CopiarTempos(const TInfoArquivo& modelo);
    // Takes an exclusive lock of the whole file without waiting (flock /
    // LockFileEx), released when the file closes. 1 taken, 0 held by
    // another, -1 failure with the error in UltimoErroSistema().
    int TravarSemEsperar();

    // Closes now; 0, or the close's error (a late write failure).
    int Fechar();

private:
    // A descriptor (POSIX) or a HANDLE (Windows); -1 is none.
    std::intptr_t alca_ = -1;
};

// ---- folders and names ----

// Renames `origem` to `destino`, replacing a file there at once (rename;
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). 0, or
// the system's error.
int Renomear(const std::string& origem, const std::string& destino);
// Removes the file (unlink; DeleteFileW). 0, or the system's error.
int RemoverArquivo(const std::string& caminho);
// Makes the folder (permission bits 0777 less the umask). 0, or the system's
// error (EEXIST / ERROR_ALREADY_EXISTS when it is there).
int CriarPasta(const std::string& pasta);
// The names in the folder `pasta`, without "." and "..", in the system's
// order. nullopt with `erro` set when the folder cannot be read.
std::optional<std::vector<std::string>> NomesDaPasta(const std::string& pasta, int& erro);
// Forces the entries of the folder (a rename into it, a file made or removed
// there) to disk: fsync of the folder on POSIX. On Windows the renames and
// removals of the program are written through already and this does nothing.
// Failures are not reported.
void SincronizarPasta(const std::string& pasta) noexcept;
