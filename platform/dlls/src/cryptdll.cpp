// "Cryptdll.dll": MD5Init, MD5Update and MD5Final on the caller's context
// record (bit count, state, input buffer, then the digest), computed by libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <windows.h>

#include <cstring>

#include "win32/module_table.h"

namespace {

// Caller-owned record, copied field by field into OpenSSL's MD5_CTX and back on each call, so the
// record alone carries the hash between calls.
struct Md5Context {
  ULONG count[2];  // bits, low word first
  ULONG state[4];
  unsigned char buffer[64];
  unsigned char digest[16];
};
// With 4-byte ULONGs, 2 count words, 4 state words and 64 buffer bytes make 8 + 16 + 64 = 88 bytes
// ahead of the digest.
static_assert(offsetof(Md5Context, digest) == 88, "digest follows 88 bytes of state");

MD5_CTX ToLibrary(const Md5Context& c) {
  MD5_CTX ctx{};
  ctx.A = c.state[0], ctx.B = c.state[1], ctx.C = c.state[2], ctx.D = c.state[3];
  ctx.Nl = c.count[0], ctx.Nh = c.count[1];
  // The record has no count of buffered bytes, so it is derived from the bit count: after 100
  // bytes count[0] is 800, 800 >> 3 = 100, and 100 & 63 = 36 bytes wait in the buffer.
  ctx.num = (c.count[0] >> 3) & 63;
  std::memcpy(ctx.data, c.buffer, sizeof c.buffer);
  return ctx;
}

// num is not written back; ToLibrary derives it again from count.
void FromLibrary(const MD5_CTX& ctx, Md5Context* c) {
  c->state[0] = ctx.A, c->state[1] = ctx.B, c->state[2] = ctx.C, c->state[3] = ctx.D;
  c->count[0] = ctx.Nl, c->count[1] = ctx.Nh;
  std::memcpy(c->buffer, ctx.data, sizeof c->buffer);
}

void WINAPI MD5Init(Md5Context* context) {
  MD5_CTX ctx;
  MD5_Init(&ctx);
  FromLibrary(ctx, context);
}

void WINAPI MD5Update(Md5Context* context, const unsigned char* input, unsigned int length) {
  MD5_CTX ctx = ToLibrary(*context);
  MD5_Update(&ctx, input, length);
  FromLibrary(ctx, context);
}

// The digest lands in the record's digest field; state, count and buffer keep their values from
// before finalising.
void WINAPI MD5Final(Md5Context* context) {
  MD5_CTX ctx = ToLibrary(*context);
  MD5_Final(context->digest, &ctx);
}

// Runs while the program's statics are initialised, putting the three exports in the module table
// under Cryptdll.dll.
[[maybe_unused]] const bool registered = [] {
  win32::RegisterModule(L"Cryptdll.dll", {{"MD5Init", win32::ExportOf(&MD5Init)},
                                          {"MD5Update", win32::ExportOf(&MD5Update)},
                                          {"MD5Final", win32::ExportOf(&MD5Final)}});
  return true;
}();

}  // namespace
