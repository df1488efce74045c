#pragma once
// The layout of the TCM-User ring, taken from the kernel's header in a C file (the header's inline
// functions are not valid C++): byte offsets and constants.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct zk_tcmu_abi {
  uint16_t mailboxVersion;
  uint16_t capReadLength, capNotices;                       // mailbox flags
  size_t version, flags, cmdrOffset, cmdrSize, head, tail;  // in the mailbox
  uint32_t opMask, opPad, opCommand, opNotice;
  size_t lenOp, cmdId, uflags, headerSize;  // in an entry's header
  uint8_t uflagReadLength;
  size_t iovCount, cdbOffset, iov, iovSize;               // in a command
  size_t status, readLength, sense, senseSize;            // in its answer
  size_t noticeType, noticeCount, noticeIds, noticeSize;  // in a notice
};

extern const struct zk_tcmu_abi zk_tcmu;

#ifdef __cplusplus
}
#endif
