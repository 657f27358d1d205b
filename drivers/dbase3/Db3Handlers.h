/*
 * Declares the driver's handlers, all with one signature: each takes the frame's Call by reference
 * and returns an int. Because the signature is the same throughout, a handler can be held as a
 * plain function pointer and picked at run time, so a handler with another parameter list or
 * return type would no longer fit beside the rest. The header keeps no state of its own and needs
 * Dispatch.h only for the Call type.
 */
#pragma once
#include "drivers/frame/Dispatch.h"

// The operations of the dBase III driver, one handler each, by the file they live in.
namespace qz::db3 {

// Db3FileOps.cpp
int openFile(frame::Call& call);
int createFile(frame::Call& call);
int closeFile(frame::Call& call);
int emptyFile(frame::Call& call);
int packFile(frame::Call& call);
int removeFile(frame::Call& call);
int renameFile(frame::Call& call);
int copyFile(frame::Call& call);
int buildAll(frame::Call& call);
int buildKey(frame::Call& call);
int buildDynamic(frame::Call& call);
int lockFile(frame::Call& call);
int lockFileTimed(frame::Call& call);
int unlockFile(frame::Call& call);
int endBatch(frame::Call& call);
int beginBatch(frame::Call& call);
int fileName(frame::Call& call);
int recordCount(frame::Call& call);
int keyRecordCount(frame::Call& call);
int byteCount(frame::Call& call);
int currentKey(frame::Call& call);

// Db3RecordOps.cpp
int addRecord(frame::Call& call);
int appendRecord(frame::Call& call);
int putRecord(frame::Call& call);
int putRecordAt(frame::Call& call);
int deleteRecord(frame::Call& call);
int duplicateAny(frame::Call& call);
int duplicateKey(frame::Call& call);
int getByKey(frame::Call& call);
int getByPointer(frame::Call& call);
int getByKeyPointer(frame::Call& call);
int getByPosition(frame::Call& call);
int getByKeyPosition(frame::Call& call);
int pointer(frame::Call& call);
int keyPointer(frame::Call& call);
int position(frame::Call& call);
int keyPosition(frame::Call& call);
int holdNext(frame::Call& call);
int holdNextTimed(frame::Call& call);
int releaseRecord(frame::Call& call);
int watchNext(frame::Call& call);
int noMemoNext(frame::Call& call);

// Db3Sequence.cpp
int setFile(frame::Call& call);
int setFilePointer(frame::Call& call);
int resetFile(frame::Call& call);
int setKey(frame::Call& call);
int setKeyValue(frame::Call& call);
int setFileKey(frame::Call& call);
int setKeyRecord(frame::Call& call);
int setKeyValuePointer(frame::Call& call);
int resetKey(frame::Call& call);
int next(frame::Call& call);
int previous(frame::Call& call);
int skip(frame::Call& call);
int bof(frame::Call& call);
int eof(frame::Call& call);

} // namespace qz::db3
