/*
 * Tests the updater's integrity checks: SHA-256 digests, a stream that counts and digests what
 * passes through it, the loading of P-256 public key files, and ECDSA P-256 signature
 * verification. Keys, messages and signatures come from prepared trust material files; DER
 * signatures are also assembled by hand to put out-of-range numbers into well-formed encodings.
 * Outcomes are compared through exception text captured by FailureOf.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/der.h"
#include "core/exception.h"
#include "core/pem.h"
#include "stream/stream.h"
#include "support/temp_dir.h"
#include "support/trust_material.h"
#include "updater/digest_stream.h"
#include "updater/signature.h"

namespace orvex {
namespace {

using test::TrustMaterial;
using test::TrustMaterialDir;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A minimal DER INTEGER of a big-endian unsigned number.
std::vector<std::uint8_t> Integer(std::vector<std::uint8_t> value) {
  while (value.size() > 1 && value[0] == 0 && !(value[1] & 0x80)) value.erase(value.begin());
  // Leading zeros were dropped above except one that keeps the top bit clear, so {0x00} stays one
  // byte; a set top bit would read as negative, so a zero is put in front, making 32 bytes of 0xFF
  // into 33. Tag 0x02 and a one-byte length follow, enough for lengths below 128.
  if (value[0] & 0x80) value.insert(value.begin(), 0x00);
  value.insert(value.begin(), {0x02, static_cast<std::uint8_t>(value.size())});
  return value;
}

// The failure text of a call, or "" when it succeeds.
template <typename F>
std::string FailureOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    // A throw with an empty message gets text of its own, so it cannot pass for success.
    return e.Message().empty() ? "(empty failure text)" : e.Message();
  }
  return "";
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha256Hex(c.text.data(), c.text.size()), c.hex) << c.text;
    // Feeding one byte at a time must give the same digest as the whole text at once.
    TSha256 pieces;
    for (char ch : c.text) pieces.Update(&ch, 1);
    EXPECT_EQ(pieces.FinishHex(), c.hex) << c.text;
    // Finishing resets the digest, so finishing again at once gives the digest of nothing.
    EXPECT_EQ(pieces.FinishHex(), Sha256Hex("", 0)) << "starts over after finishing";
  }
}

TEST(DigestStream, ChecksSizeAndDigestOfWhatPassedThrough) {
  const std::string body(100000, 'x');
  const std::string digest = Sha256Hex(body.data(), body.size());
  struct Case {
    const char* name;
    std::int64_t size;
    std::string sha256;
    const char* failure;  // start of the failure text, "" when the check passes
  };
  const Case cases[] = {
      {"nothing named", -1, "", ""},
      {"both right", 100000, digest, ""},
      {"size only", 100000, "", ""},
      {"digest only", -1, digest, ""},
      {"size too large", 100001, digest, "Size mismatch"},
      {"size too small", 99999, "", "Size mismatch"},
      {"other digest", 100000, Sha256Hex("y", 1), "Digest mismatch"},
  };
  for (const Case& c : cases) {
    TMemoryStream target;
    TDigestStream stream(target);
    // 4096-byte blocks: 24 full ones and a last of 1696 bytes.
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      stream.Write(body.data() + at, std::min<std::size_t>(4096, body.size() - at));
    }
    EXPECT_EQ(target.Text(), body) << c.name << ": everything reaches the target";
    EXPECT_EQ(stream.Received(), 100000) << c.name;
    // Check(-1, "") checks nothing; a given size is compared with the bytes received and a given
    // digest with theirs, each failure text opening with its own word.
    const std::string failure = FailureOf([&] { stream.Check(c.size, c.sha256); });
    EXPECT_EQ(failure.substr(0, std::string(c.failure).size()), c.failure)
        << c.name << ": " << failure;
    EXPECT_EQ(failure.empty(), std::string(c.failure).empty()) << c.name << ": " << failure;
  }
}

TEST(DigestStream, ABodyStartedOverIsDigestedAgainAndAJumpIsNeverTrusted) {
  const std::string body = "the whole body";
  const std::string digest = Sha256Hex(body.data(), body.size());
  {
    // A redirect cuts the stream back to its start before the next body.
    TMemoryStream target;
    TDigestStream stream(target);
    stream.Write("redirect page", 13);
    // Moving back to 0 and cutting to 0 restarts the count and the digest, so only the 14 bytes of
    // the second body are checked.
    stream.SetPosition(0);
    stream.SetSize(0);
    stream.Write(body.data(), body.size());
    EXPECT_EQ(FailureOf([&] { stream.Check(14, digest); }), "");
  }
  {
    // Bytes written over earlier ones: the digest no longer describes the file.
    TMemoryStream target;
    TDigestStream stream(target);
    stream.Write(body.data(), body.size());
    // Writing over an earlier byte fails the check even with no size or digest matching in
    // question.
    stream.SetPosition(4);
    stream.Write("X", 1);
    EXPECT_NE(FailureOf([&] { stream.Check(-1, digest); }), "");
  }
  {
    // Cut short somewhere in the middle, then written on.
    TMemoryStream target;
    TDigestStream stream(target);
    stream.Write(body.data(), body.size());
    stream.SetSize(4);
    stream.Write(body.data() + 4, body.size() - 4);
    // With nothing expected at all the check still fails, so the cut alone causes it.
    EXPECT_NE(FailureOf([&] { stream.Check(-1, ""); }), "");
  }
}

TEST(PublicKeyFile, OnlyP256PublicKeysAreTaken) {
  // The signer's file loads; P-384, RSA, compressed-point and non-key files each get the same
  // refusal text.
  EXPECT_EQ(FailureOf([] { LoadP256PublicKeys((TrustMaterialDir() / "signer.pub").string()); }),
            "");
  for (const char* name : {"p384.pub", "rsa.pub", "compressed.pub", "not-a-key.pub"}) {
    EXPECT_NE(FailureOf([&] {
                LoadP256PublicKeys((TrustMaterialDir() / name).string());
              }).find("is not a P-256 public key"),
              std::string::npos)
        << name;
  }
  test::TempDir dir;
  // One key that is not P-256 spoils the file: a key meant to sign would be silently missing.
  test::WriteFile(dir.Path() / "with-rsa.pub",
                  TrustMaterial("signer.pub") + TrustMaterial("rsa.pub"));
  // Nine keys, the two test keys alternating, must be refused like the other files.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += TrustMaterial(i % 2 ? "other.pub" : "signer.pub");
  test::WriteFile(dir.Path() / "nine.pub", nine);
  // A private key where the public one belongs is refused as well.
  test::WriteFile(dir.Path() / "private.pem", TrustMaterial("private/signer.key"));
  // A valid key behind kMaxPublicKeyFileSize + 1 blank lines is refused, so the size limit covers
  // the whole file.
  test::WriteFile(dir.Path() / "huge.pub",
                  std::string(kMaxPublicKeyFileSize + 1, '\n') + TrustMaterial("signer.pub"));
  for (const char* name : {"with-rsa.pub", "nine.pub", "private.pem", "huge.pub"}) {
    EXPECT_NE(FailureOf([&] {
                LoadP256PublicKeys((dir.Path() / name).string());
              }).find("is not a P-256 public key"),
              std::string::npos)
        << name;
  }
  // A missing file fails too, with any non-empty text.
  EXPECT_NE(FailureOf([&] { LoadP256PublicKeys((dir.Path() / "missing.pub").string()); }), "");
}

// Key rotation: a file with the current and the next key, with a comment between them as an
// administrator might write it, takes a signature by either, in the order they stand.
TEST(PublicKeyFile, SeveralKeysEachVerify) {
  test::TempDir dir;
  test::WriteFile(dir.Path() / "two.pub", "current key:\n" + TrustMaterial("signer.pub") +
                                              "next key:\n" + TrustMaterial("other.pub"));
  // Both keys are read despite the free text before each.
  const std::vector<P256PublicKey> keys = LoadP256PublicKeys((dir.Path() / "two.pub").string());
  ASSERT_EQ(keys.size(), 2u);
  const std::vector<P256PublicKey> signer =
      LoadP256PublicKeys((TrustMaterialDir() / "signer.pub").string());
  const std::string text = TrustMaterial("message.txt");
  const auto bySigner = Bytes(TrustMaterial("message.sig"));
  const auto byOther = Bytes(TrustMaterial("message.other.sig"));
  EXPECT_EQ(FailureOf([&] { VerifyP256Signature(keys, text, bySigner, "version.txt"); }), "");
  EXPECT_EQ(FailureOf([&] { VerifyP256Signature(keys, text, byOther, "version.txt"); }), "");
  // Either key verifies only the exact text; a trailing blank breaks it.
  EXPECT_EQ(FailureOf([&] { VerifyP256Signature(keys, text + " ", byOther, "version.txt"); }),
            "Signature of version.txt does not verify");
  // A list holding only the signer refuses the other key's signature.
  EXPECT_EQ(FailureOf([&] { VerifyP256Signature(signer, text, byOther, "version.txt"); }),
            "Signature of version.txt does not verify");
}

TEST(Signature, OnlyTheSignersSignatureOverTheExactTextVerifies) {
  const P256PublicKey signer = LoadP256PublicKeys((TrustMaterialDir() / "signer.pub").string())[0];
  const P256PublicKey other = LoadP256PublicKeys((TrustMaterialDir() / "other.pub").string())[0];
  const std::string text = TrustMaterial("message.txt");
  const auto good = Bytes(TrustMaterial("message.sig"));
  const auto byOther = Bytes(TrustMaterial("message.other.sig"));
  ASSERT_FALSE(text.empty());

  // The same signature with r replaced by numbers out of range.
  auto numbers = ReadEcdsaP256Signature(good);
  // r and s read out of the good DER are reused below to build variants.
  ASSERT_TRUE(numbers.has_value());
  auto withR = [&](const std::vector<std::uint8_t>& r) {
    std::vector<std::uint8_t> inner = Integer(r);
    const auto s = Integer(std::vector<std::uint8_t>(numbers->s.begin(), numbers->s.end()));
    inner.insert(inner.end(), s.begin(), s.end());
    // Wraps the two INTEGERs in a SEQUENCE, tag 0x30, with a one-byte length.
    inner.insert(inner.begin(), {0x30, static_cast<std::uint8_t>(inner.size())});
    return inner;
  };
  std::vector<std::uint8_t> raw;  // the two numbers without their DER wrapping
  for (std::uint8_t byte : numbers->r) raw.push_back(byte);
  for (std::uint8_t byte : numbers->s) raw.push_back(byte);
  auto flipped = good;
  flipped[flipped.size() - 1] ^= 0x01;  // the last byte of s
  P256PublicKey offCurve = signer;
  // The last byte of y is changed; the check at the end expects this key never to verify.
  offCurve.y[31] ^= 0x01;

  struct Case {
    const char* name;
    // Held by reference, bound to signer or other, which outlive the table.
    const P256PublicKey& key;
    std::string text;
    std::vector<std::uint8_t> der;
    const char* failure;
  };
  // Well-formed DER that fails, including r above the group order and r zero, gets "does not
  // verify"; only bytes that are not a DER signature at all (none, plain text, raw r||s) get "is
  // malformed".
  const Case cases[] = {
      {"good", signer, text, good, ""},
      {"another key's signature", signer, text, byOther,
       "Signature of version.txt does not verify"},
      {"checked against the other key", other, text, good,
       "Signature of version.txt does not verify"},
      {"text changed", signer, text + " ", good, "Signature of version.txt does not verify"},
      {"signature changed", signer, text, flipped, "Signature of version.txt does not verify"},
      {"r all ones (above the order)", signer, text, withR(std::vector<std::uint8_t>(32, 0xFF)),
       "Signature of version.txt does not verify"},
      {"no signature", signer, text, {}, "Signature of version.txt is malformed"},
      {"not DER", signer, text, Bytes("garbage signature text"),
       "Signature of version.txt is malformed"},
      {"raw r||s", signer, text, raw, "Signature of version.txt is malformed"},
      // A valid INTEGER but never a valid signature.
      {"r zero", signer, text, withR({0x00}), "Signature of version.txt does not verify"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { VerifyP256Signature(c.key, c.text, c.der, "version.txt"); }),
              c.failure)
        << c.name;
  }
  // A point off the curve never verifies (refused as a key, or the signature fails).
  EXPECT_NE(FailureOf([&] { VerifyP256Signature(offCurve, text, good, "version.txt"); }), "");
}

}  // namespace
}  // namespace orvex
