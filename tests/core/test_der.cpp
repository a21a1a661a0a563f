/*
 * Tests the DER readers for a P-256 public key, an ECDSA P-256 signature and a run of
 * certificates. Each test builds its input by hand from small element builders. Refusal tests
 * start from one good encoding and change a single tag, length, byte or nesting level, so every
 * case isolates one rule. Every refused input must give an empty result, never a partial one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/der.h"

namespace orvex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given, so a header can be spliced in front of content built
// separately.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Repeat(std::uint8_t byte, std::size_t count) {
  return Bytes(count, byte);
}

// One element with a short-form length.
Bytes Tlv(std::uint8_t tag, const Bytes& content) {
  // The length is a single byte, so content must stay under 0x80 bytes; a size of 0x80 or more
  // would read back as a long-form length marker.
  return Cat({{tag, static_cast<std::uint8_t>(content.size())}, content});
}

const Bytes kEcPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
const Bytes kPrime256v1 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
const Bytes kSecp384r1 = {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22};
const Bytes kX = Repeat(0x11, 32);
const Bytes kY = Repeat(0x22, 32);

// With the good algorithm and point, the inner sequence holds 19 bytes and the bit string 66, so
// the outer content is 21 + 68 = 89 bytes, still short form.
Bytes Spki(const Bytes& algorithm, const Bytes& bits) {
  return Tlv(0x30, Cat({Tlv(0x30, algorithm), Tlv(0x03, bits)}));
}

// The first byte is the bit string's count of unused bits, and the 0x04 before the two 32-byte
// coordinates marks an uncompressed point: 66 bytes in all.
Bytes GoodBits() {
  return Cat({{0x00, 0x04}, kX, kY});
}

TEST(DerPublicKey, ReadsTheUncompressedPointOfAP256Key) {
  const auto key = ReadP256PublicKey(Spki(Cat({kEcPublicKey, kPrime256v1}), GoodBits()));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(Bytes(key->x.begin(), key->x.end()), kX);
  EXPECT_EQ(Bytes(key->y.begin(), key->y.end()), kY);
}

TEST(DerPublicKey, RefusesEverythingElse) {
  const Bytes good = Spki(Cat({kEcPublicKey, kPrime256v1}), GoodBits());
  Bytes longForm = good;  // the outer length in long form although it fits the short one
  // Index 1 is the outer length byte; it is replaced by 0x81 and the same value, so the content is
  // unchanged and only the length's form differs.
  longForm.erase(longForm.begin() + 1);
  longForm.insert(longForm.begin() + 1, {0x81, good[1]});
  Bytes indefinite = good;
  indefinite[1] = 0x80;
  Bytes trailing = good;
  trailing.push_back(0x00);
  const Bytes truncated(good.begin(), good.end() - 1);
  Bytes lengthPastEnd = good;
  // The outer length claims one byte more than follows it.
  lengthPastEnd[1] = static_cast<std::uint8_t>(good[1] + 1);
  const Bytes rsaOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

  struct Case {
    const char* name;
    Bytes der;
  };
  // Each case breaks one rule: a wrong curve or algorithm, a missing or extra parameter, a point
  // of the wrong form or size, the wrong element type, or an encoding that is not minimal,
  // complete and exact.
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x30}},
      {"another curve", Spki(Cat({kEcPublicKey, kSecp384r1}), GoodBits())},
      {"an RSA key", Spki(Cat({rsaOid, {0x05, 0x00}}), GoodBits())},
      {"no curve", Spki(kEcPublicKey, GoodBits())},
      {"explicit parameters", Spki(Cat({kEcPublicKey, Tlv(0x30, {0x02, 0x01, 0x01})}), GoodBits())},
      {"more after the curve", Spki(Cat({kEcPublicKey, kPrime256v1, {0x05, 0x00}}), GoodBits())},
      {"compressed point", Spki(Cat({kEcPublicKey, kPrime256v1}), Cat({{0x00, 0x02}, kX}))},
      {"hybrid point", Spki(Cat({kEcPublicKey, kPrime256v1}), Cat({{0x00, 0x06}, kX, kY}))},
      {"unused bits", Spki(Cat({kEcPublicKey, kPrime256v1}), Cat({{0x01, 0x04}, kX, kY}))},
      {"short point",
       Spki(Cat({kEcPublicKey, kPrime256v1}), Cat({{0x00, 0x04}, kX, Repeat(2, 31)}))},
      {"long point", Spki(Cat({kEcPublicKey, kPrime256v1}), Cat({GoodBits(), {0x00}}))},
      {"octet string for bit string",
       Tlv(0x30, Cat({Tlv(0x30, Cat({kEcPublicKey, kPrime256v1})), Tlv(0x04, GoodBits())}))},
      {"set for sequence", Cat({{0x31}, Bytes(good.begin() + 1, good.end())})},
      {"non-minimal long length", longForm},
      {"indefinite length", indefinite},
      {"trailing byte", trailing},
      {"truncated", truncated},
      {"length past the end", lengthPastEnd},
      {"a certificate-like nesting", Tlv(0x30, good)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadP256PublicKey(c.der).has_value()) << c.name;
  }
}

// The integer contents are used as given, so a case controls the sign byte and any leading zeros.
Bytes Signature(const Bytes& r, const Bytes& s) {
  return Tlv(0x30, Cat({Tlv(0x02, r), Tlv(0x02, s)}));
}

TEST(DerSignature, NumbersAreLeftPaddedTo32Bytes) {
  struct Case {
    const char* name;
    Bytes r;
    Bytes s;
    Bytes wantR;
    Bytes wantS;
  };
  // A leading 0x00 before a high bit is dropped, and shorter numbers gain zeros on the left. In
  // "short numbers", s {0x00, 0x80} becomes 31 zeros followed by 0x80.
  const Case cases[] = {
      {"full width", Repeat(0x7F, 32), Repeat(0x01, 32), Repeat(0x7F, 32), Repeat(0x01, 32)},
      {"sign byte before a high bit", Cat({{0x00}, Repeat(0xFF, 32)}), Repeat(0x01, 32),
       Repeat(0xFF, 32), Repeat(0x01, 32)},
      {"short numbers",
       {0x05},
       {0x00, 0x80},
       Cat({Repeat(0, 31), {0x05}}),
       Cat({Repeat(0, 31), {0x80}})},
      {"thirty-one bytes", Repeat(0x33, 31), Repeat(0x44, 32), Cat({{0x00}, Repeat(0x33, 31)}),
       Repeat(0x44, 32)},
      {"zero", {0x00}, {0x01}, Repeat(0, 32), Cat({Repeat(0, 31), {0x01}})},
  };
  for (const Case& c : cases) {
    const auto signature = ReadEcdsaP256Signature(Signature(c.r, c.s));
    ASSERT_TRUE(signature.has_value()) << c.name;
    EXPECT_EQ(Bytes(signature->r.begin(), signature->r.end()), c.wantR) << c.name;
    EXPECT_EQ(Bytes(signature->s.begin(), signature->s.end()), c.wantS) << c.name;
  }
}

TEST(DerSignature, RefusesMalformedEncodings) {
  const Bytes good = Signature(Repeat(0x11, 32), Repeat(0x22, 32));
  Bytes trailing = good;
  trailing.push_back(0x00);
  const Bytes truncated(good.begin(), good.end() - 1);
  // Bytes 0 and 1 are the outer tag and length and byte 2 is r's tag, so byte 3 is r's length, 32.
  Bytes innerPastEnd = good;
  innerPastEnd[3] = 33;  // r claims one byte more than stands before s
  struct Case {
    const char* name;
    Bytes der;
  };
  // A first value byte with its high bit set makes the integer negative. A zero byte is allowed
  // only before such a byte, and more than 32 value bytes after any sign byte are refused.
  const Case cases[] = {
      {"empty", {}},
      {"empty sequence", {0x30, 0x00}},
      {"one number", Tlv(0x30, Tlv(0x02, Repeat(0x11, 32)))},
      {"three numbers", Tlv(0x30, Cat({Tlv(0x02, {1}), Tlv(0x02, {2}), Tlv(0x02, {3})}))},
      {"negative r", Signature({0x80}, {0x01})},
      {"negative s", Signature({0x01}, Repeat(0xFF, 32))},
      {"empty integer", Signature({}, {0x01})},
      {"needless zero byte", Signature({0x00, 0x7F}, {0x01})},
      {"two zero bytes", Signature(Cat({{0x00, 0x00}, Repeat(0xFF, 31)}), {0x01})},
      {"33 value bytes", Signature(Cat({{0x01}, Repeat(0x00, 32)}), {0x01})},
      {"overlong with sign byte", Signature(Cat({{0x00}, Repeat(0xFF, 33)}), {0x01})},
      {"octet string for integer", Tlv(0x30, Cat({Tlv(0x04, {1}), Tlv(0x02, {2})}))},
      {"not a sequence", Cat({{0x31}, Bytes(good.begin() + 1, good.end())})},
      {"trailing byte", trailing},
      {"truncated", truncated},
      {"inner length past its end", innerPastEnd},
      {"outer length in long form needlessly",
       Cat({{0x30, 0x81, good[1]}, Bytes(good.begin() + 2, good.end())})},
      {"indefinite outer length", Cat({{0x30, 0x80}, Bytes(good.begin() + 2, good.end()), {0, 0}})},
      {"raw r||s", Cat({Repeat(0x11, 32), Repeat(0x22, 32)})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadEcdsaP256Signature(c.der).has_value()) << c.name;
  }
}

// The shape of a certificate: the signed part, the algorithm and the signature.
Bytes Certificate(std::uint8_t mark) {
  // The mark goes into the first and last parts so that certificates built with different marks
  // differ. Each one is 15 bytes.
  return Tlv(
      0x30, Cat({Tlv(0x30, {0x02, 0x01, mark}), Tlv(0x30, {0x05, 0x00}), Tlv(0x03, {0x00, mark})}));
}

TEST(DerCertificates, OneOrMoreWholeCertificatesOrNothing) {
  const Bytes a = Certificate(1);
  const Bytes b = Certificate(2);
  // A long-form length, as every real certificate has.
  const Bytes signedPart = Cat({{0x30, 0x81, 0x80}, Repeat(0x04, 0x80)});
  // The outer length 0x88 = 136 is 131 for the signed part, 2 for the empty sequence and 3 for the
  // bit string.
  const Bytes big = Cat({{0x30, 0x81, 0x88}, signedPart, Tlv(0x30, {}), Tlv(0x03, {0x00})});
  struct Case {
    const char* what;
    Bytes der;
    std::vector<Bytes> expected;
  };
  // Any stray, cut or unparseable byte empties the whole result rather than keeping the
  // certificates before it.
  const Case cases[] = {
      {"one", a, {a}},
      {"two in a row", Cat({a, b}), {a, b}},
      {"a long-form length", big, {big}},
      {"empty", {}, {}},
      {"a byte after the last", Cat({a, {0x00}}), {}},
      {"cut short", Bytes(a.begin(), a.end() - 1), {}},
      {"a public key is no certificate", Spki(Cat({kEcPublicKey, kPrime256v1}), GoodBits()), {}},
      {"PEM text",
       Bytes{'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N', ' ', 'C', 'E', 'R', 'T'},
       {}},
      {"an indefinite length", Cat({{0x30, 0x80}, Bytes(a.begin() + 2, a.end()), {0, 0}}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitDerCertificates(c.der), c.expected) << c.what;
  }
}

TEST(DerCertificates, AFileOfManyIsRefusedPastTheCap) {
  Bytes many;
  // The loop runs from 0 through kMaxDerCertificates inclusive, one more than the cap. Marks wrap
  // past 255, which does no harm because the certificates need not differ.
  for (std::size_t i = 0; i <= kMaxDerCertificates; ++i) {
    const Bytes one = Certificate(static_cast<std::uint8_t>(i));
    many.insert(many.end(), one.begin(), one.end());
  }
  EXPECT_TRUE(SplitDerCertificates(many).empty());
}

}  // namespace
}  // namespace orvex
