// The operating system's process, clock and text services, beside the files
// of base/USistemaArquivos.h: one POSIX file (base/posix/) and one Win32 file
// (base/win32/) chosen by the build. Nothing above base/ calls the system.
// (The program's folder is in base/UPastaPrograma.h, the one-instance lock in
// base/UInstanciaUnica.h, the service manager's notices in
// base/UAvisoSistema.h, the stop request in base/UParada.h.)
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The local calendar time of `segundos` since 1970-01-01 UTC, in the
// system's time zone (localtime_r / localtime_s); nullopt when the system
// cannot convert it.
std::optional<std::tm> HoraLocal(std::int64_t segundos) noexcept;

// This process's number (getpid / GetCurrentProcessId).
std::uint32_t IdProcesso() noexcept;

// Lowers the calling thread's priority below the program's other threads
// (background work such as the log's writer). A failure leaves it as it was.
void BaixarPrioridadeDaThread() noexcept;

// Registers functions run around fork() (pthread_atfork): `antes` in the
// parent before, `pai` in the parent after, `filho` in the child. Nothing on
// Windows, which has no fork.
void AoBifurcarProcesso(void (*antes)(), void (*pai)(), void (*filho)()) noexcept;

// The encoding of the system's texts for this process: nl_langinfo(CODESET)
// of the locale (POSIX), the ANSI code page as "CP<n>" (Windows). "" when the
// system does not tell.
std::string CodificacaoLocal();

// `dados` decoded from the encoding `codificacao` (an iconv name such as
// "UTF-16LE", "ISO-8859-15"; on Windows also "CP<n>" for a code page) into
// UTF-8; each unit that cannot be decoded becomes "?". nullopt when the
// system does not know the encoding.
std::optional<std::string> DecodificarParaUtf8(std::string_view dados, std::string_view codificacao);
