#pragma once
// DOS error numbers that the file layer reports; drivers pass them on unchanged.
namespace qz::dos {
inline constexpr int Ok = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int NotEnoughMemory = 8;
inline constexpr int SharingViolation = 32;
inline constexpr int LockViolation = 33;
inline constexpr int DiskFull = 39;
inline constexpr int FileExists = 80;
inline constexpr int WriteFault = 29;
inline constexpr int ReadFault = 30;
} // namespace qz::dos
