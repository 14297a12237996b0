#pragma once

#include <cstdint>

#include <QString>

namespace kz::platform {

// The fixed part of a version record, laid out field for field as the
// Windows structure of the same name (13 little-endian 32-bit words).
struct VS_FIXEDFILEINFO {
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr std::uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr std::uint32_t VS_FFI_STRUCVERSION = 0x00010000;
constexpr std::uint32_t VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr std::uint32_t VOS__WINDOWS32 = 0x00000004;
constexpr std::uint32_t VFT_APP = 0x00000001;

// A program file keeps its version record in the ELF section of this name.
// The record has the Windows layout: nested blocks of (length, value length,
// type, UTF-16 key, value, children), each aligned to four bytes; the root
// "VS_VERSION_INFO" holds the fixed part and the blocks "StringFileInfo"
// (string tables named by language and code page) and "VarFileInfo".
#define KZ_VERSION_SECTION ".kz_version"

// Size in bytes of the version record of the program file fileName, and
// *handle (if given) set to 0. Returns 0 when the file cannot be read, is not
// an ELF file of this machine, has no version section, or the section does
// not hold a whole record.
std::uint32_t GetFileVersionInfoSize(const QString& fileName, std::uint32_t* handle);

// Copies the version record of fileName into data, which holds len bytes;
// handle is ignored. Returns false, leaving data untouched, when there is no
// record (as for GetFileVersionInfoSize) or it is longer than len.
bool GetFileVersionInfo(const QString& fileName, std::uint32_t handle, std::uint32_t len,
                        void* data);

// Finds a value in a record read by GetFileVersionInfo (block must hold at
// least the length its root block declares). subBlock is a path of keys
// separated by backslashes, with or without a leading one; keys compare
// without regard to case:
//   "\"                                the fixed part; *len = 52 (bytes)
//   "StringFileInfo\040904E4\Key"      a string: UTF-16, *len in characters
//                                      including the terminating null
//   "VarFileInfo\Translation"          language/code-page pairs; *len bytes
// Returns false, with *buffer = nullptr and *len = 0, when the path is not
// there or the record is malformed.
bool VerQueryValue(const void* block, const QString& subBlock, const void** buffer,
                   std::uint32_t* len);

// The text of a string value found by VerQueryValue (without its null).
QString VersionStringText(const void* value, std::uint32_t len);

} // namespace kz::platform
