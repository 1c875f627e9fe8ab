/*
 * Exercises the SMC read path against a fake service, from the bytes of a single request up to
 * composite readings and the per-core iterator. A test sets keys and faults on the fake, opens a
 * connection, then checks both the returned value or error and the fake's log of calls. That log
 * keeps growing for the life of the fake, so later expectations in a test include or skip the
 * earlier entries. Where an Smc is held in a variable, the fake is declared first and so outlives
 * it.
 */
#include "smc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/smc_fake.h"
#include "smc_key_record.h"

namespace sampler {
namespace {

using platform::FakeSmcService;
using platform::kIOReturnNotPrivileged;
// Read as a signed 32-bit number this is 3758097084 - 4294967296 = -536870212, the figure the
// error texts below expect.
constexpr platform::kern_return_t kOtherFailure = static_cast<platform::kern_return_t>(0xE00002BC);

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void; a failed connect
// is therefore reported, but value() is still called.
Smc open(FakeSmcService& fake) {
  auto smc = Smc::connect(fake);
  EXPECT_TRUE(smc.ok());
  return std::move(smc.value());
}

// Keeps the raw input bytes of every struct-method call.
class RecordingSmc : public FakeSmcService {
 public:
  std::vector<std::vector<uint8_t>> inputs;
  platform::kern_return_t call_struct_method(platform::io_connect_t c, uint32_t selector,
                                             const void* input, size_t input_size, void* output,
                                             size_t* output_size) override {
    const auto* p = static_cast<const uint8_t*>(input);
    // Copies the bytes before forwarding, since the buffer belongs to the caller and may be reused
    // for the next request.
    inputs.emplace_back(p, p + input_size);
    return FakeSmcService::call_struct_method(c, selector, input, input_size, output, output_size);
  }
};

TEST(SmcReadKey, RequestRecordsAreByteExact) {
  RecordingSmc fake;
  // As a little-endian float these bytes are 0x42480000, which is 1.5625 * 32 = 50.0.
  fake.set_key(four_cc("PCPG"), four_cc("flt "), {0x00, 0x00, 0x48, 0x42});
  Smc smc = open(fake);
  auto v = _smc_read_key(smc.connection(), four_cc("PCPG"));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value().data_size, 4u);
  EXPECT_EQ(v.value().data_type, four_cc("flt "));
  EXPECT_EQ(v.value().bytes[3], 0x42);

  // All 80 bytes are compared, so a stray nonzero value in an unused field fails the test too.
  // Offset 42 is the command: 9 asks for key information, 5 for the value.
  std::vector<uint8_t> info(80, 0);
  info[0] = 0x47, info[1] = 0x50, info[2] = 0x43, info[3] = 0x50;  // "PCPG", little-endian
  info[42] = 9;
  std::vector<uint8_t> read = info;
  read[28] = 4;  // data size from the key information; the type stays zero
  read[42] = 5;
  ASSERT_EQ(fake.inputs.size(), 2u);
  EXPECT_EQ(fake.inputs[0], info);
  EXPECT_EQ(fake.inputs[1], read);
}

TEST(SmcReadKey, FailuresOnEitherCall) {
  const uint32_t key = four_cc("TC0P");
  const struct {
    const char* name;
    uint8_t command;
    platform::kern_return_t code;
    uint8_t result;
    // A failure on the info call ends the read after one call; a failure on the value call is seen
    // after two.
    size_t calls;
    // Position in the error variant: 0 for a missing privilege, 1 for CallFailed, 2 for an unknown
    // key. The unknown-key rows have call code 0, so there the result byte alone decides.
    size_t error_index;
  } cases[] = {
      {"unknown key on info", 9, 0, 0x84, 1, 2},
      {"unknown key on read", 5, 0, 0x84, 2, 2},
      {"not privileged on info", 9, kIOReturnNotPrivileged, 0, 1, 0},
      {"not privileged on read", 5, kIOReturnNotPrivileged, 0, 2, 0},
      {"other code on info", 9, kOtherFailure, 0x11, 1, 1},
      {"other code on read", 5, kOtherFailure, 0x11, 2, 1},
  };
  for (const auto& c : cases) {
    FakeSmcService fake;
    // The key has to exist, or the rows with command 5 would already fail on the info call.
    fake.set_float(key, 1.0f);
    fake.add_fault({key, c.command, c.code, c.result});
    Smc smc = open(fake);
    auto r = _smc_read_key(smc.connection(), key);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().index(), c.error_index) << c.name;
    if (const auto* failed = std::get_if<internal_error::CallFailed>(&r.error())) {
      EXPECT_EQ(failed->code, kOtherFailure);
      EXPECT_EQ(failed->result, 0x11);
    }
    EXPECT_EQ(fake.calls().size(), c.calls) << c.name;
  }
}

// Of the result bytes tried with call code 0, 0x84 is an error while 0x85 passes as success.
TEST(SmcReadKey, OtherResultBytesCountAsSuccess) {
  FakeSmcService fake;
  fake.set_float(four_cc("TC0P"), 3.0f);
  fake.add_fault({four_cc("TC0P"), 9, 0, 0x85});  // the fault record carries no size
  Smc smc = open(fake);
  auto r = _smc_read_key(smc.connection(), four_cc("TC0P"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().data_size, 0u);
}

TEST(SmcReadKey, ThirtyThreeBytesAnnouncedSendsNoReadCommand) {
  FakeSmcService fake;
  fake.set_float(four_cc("PCPT"), 1.0f);
  // 33 is one more than the record's 32 data bytes. The size is checked between the two calls, so
  // the log ends after the info call.
  fake.key(four_cc("PCPT")).announced_size = 33;
  Smc smc = open(fake);
  auto raw = _smc_read_key(smc.connection(), four_cc("PCPT"));
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(std::get<internal_error::DataTooLarge>(raw.error()).data_type, four_cc("flt "));
  EXPECT_EQ(fake.calls().size(), 1u);

  auto v = read_value(smc.connection(), four_cc("PCPT"));
  ASSERT_FALSE(v.ok());
  // The numbers are the four characters packed with the first one highest: "PCPT" is 0x50435054 =
  // 1346588756 and "flt " is 0x666C7420 = 1718383648.
  EXPECT_EQ(to_text(to_error(v.error())), "DataError { key: 1346588756, tpe: 1718383648 }");
}

TEST(SmcReadValue, OnlyFloatsAreReadings) {
  FakeSmcService fake;
  // This type decodes to a float as well: 0x3280 / 256 = 12928 / 256 = 50.5.
  fake.set_key(four_cc("TC0P"), four_cc("sp78"), {0x32, 0x80});
  fake.set_key(four_cc("PCPG"), four_cc("ui8 "), {0x05});
  // Two bytes are too few for a four-byte float, so this read must give an error and not a number.
  fake.set_key(four_cc("TC0F"), four_cc("flt "), {0x00, 0x00});
  Smc smc = open(fake);
  EXPECT_EQ(read_value(smc.connection(), four_cc("TC0P")).value(), 50.5f);
  EXPECT_EQ(read_value(smc.connection(), four_cc("TG0P")).value(), 0.0f);  // unknown key
  auto not_float = read_value(smc.connection(), four_cc("PCPG"));
  ASSERT_FALSE(not_float.ok());
  EXPECT_EQ(to_text(to_error(not_float.error())), "DataError { key: 1346588743, tpe: 1969829920 }");
  EXPECT_FALSE(read_value(smc.connection(), four_cc("TC0F")).ok());
}

TEST(SmcError, TextForms) {
  EXPECT_EQ(to_text(error::SmcNotAvailable{}), "SmcNotAvailable");
  EXPECT_EQ(to_text(error::InsufficientPrivileges{}), "InsufficientPrivileges");
  EXPECT_EQ(to_text(error::SmcError{kOtherFailure}), "SmcError(-536870212)");
  EXPECT_EQ(to_text(to_error(internal_error::NotPrivileged{})), "InsufficientPrivileges");
  // The result byte 7 does not appear in the public error's text; just the call code does.
  EXPECT_EQ(to_text(to_error(internal_error::CallFailed{kOtherFailure, 7})),
            "SmcError(-536870212)");
}

// With no service matched there is nothing to release. Once matched, the service is released
// whether or not the open succeeds, and a close follows only a successful open, when the Smc is
// destroyed.
TEST(SmcConnect, ReleasesTheServiceAndClosesTheConnection) {
  {
    FakeSmcService fake;
    fake.set_service_missing(true);
    auto smc = Smc::connect(fake);
    ASSERT_FALSE(smc.ok());
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"match"}));
  }
  {
    FakeSmcService fake;
    fake.set_open_result(kOtherFailure);
    auto smc = Smc::connect(fake);
    ASSERT_FALSE(smc.ok());
    EXPECT_EQ(to_text(smc.error()), "SmcNotAvailable");
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"match", "open", "release"}));
  }
  // Declared outside the inner block so that its log can still be read after the connection is
  // gone.
  FakeSmcService fake;
  {
    auto smc = Smc::connect(fake);
    ASSERT_TRUE(smc.ok());
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"match", "open", "release"}));
  }
  EXPECT_EQ(fake.lifecycle().back(), "close");
}

// The info-call keys of the log, as text.
std::vector<std::string> info_keys(const FakeSmcService& fake) {
  std::vector<std::string> keys;
  // A key read starts with one info call, so filtering on command 9 lists each attempted read
  // once, in order, whether or not a value call followed.
  for (const auto& c : fake.calls())
    if (c.command == 9) keys.push_back(four_cc_text(c.key));
  return keys;
}

TEST(SmcComposites, ReadInOrderAndStopAtFirstError) {
  FakeSmcService fake;
  fake.set_float(four_cc("PCPC"), 1.0f);
  fake.set_float(four_cc("PCPG"), 3.0f);
  fake.set_float(four_cc("PC0R"), 4.0f);
  fake.set_float(four_cc("PCPT"), 5.0f);
  fake.set_float(four_cc("TC0P"), 40.0f);
  fake.set_float(four_cc("TGDD"), 60.0f);
  Smc smc = open(fake);

  auto power = smc.cpu_power();
  ASSERT_TRUE(power.ok());
  EXPECT_EQ(power.value().core, 1.0f);
  EXPECT_EQ(power.value().dram, 0.0f);  // not known: 0.0, not an error
  EXPECT_EQ(power.value().gfx, 3.0f);
  EXPECT_EQ(power.value().rail, 4.0f);
  EXPECT_EQ(power.value().total, 5.0f);
  EXPECT_EQ(info_keys(fake), (std::vector<std::string>{"PCPC", "PCPD", "PCPG", "PC0R", "PCPT"}));

  auto cpu = smc.cpu_temperature();
  ASSERT_TRUE(cpu.ok());
  EXPECT_EQ(cpu.value().proximity, 40.0f);
  auto gpu = smc.gpu_temperature();
  ASSERT_TRUE(gpu.ok());
  EXPECT_EQ(gpu.value().die, 60.0f);
  EXPECT_EQ(smc.gpu_power().value(), 0.0f);
  auto keys = info_keys(fake);
  // Skips the five keys already logged by cpu_power(). The other seven are four for the CPU
  // temperature, two for the GPU temperature and one for the GPU power.
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 5, keys.end()),
            (std::vector<std::string>{"TC0P", "TC0F", "TCGC", "TCSA", "TG0P", "TGDD", "PG0R"}));
}

TEST(SmcComposites, FirstErrorEndsTheComposite) {
  FakeSmcService fake;
  fake.add_fault({four_cc("PCPC"), 9, kIOReturnNotPrivileged});
  fake.add_fault({four_cc("TCGC"), 5, kOtherFailure});
  // Without a value here the info call would report an unknown key, the reading would be 0.0, and
  // the fault on command 5 would not be reached.
  fake.set_float(four_cc("TCGC"), 1.0f);
  fake.add_fault({four_cc("TG0P"), 9, kOtherFailure});
  Smc smc = open(fake);

  auto power = smc.cpu_power();
  ASSERT_FALSE(power.ok());
  EXPECT_EQ(to_text(power.error()), "InsufficientPrivileges");
  EXPECT_EQ(info_keys(fake), (std::vector<std::string>{"PCPC"}));

  auto cpu = smc.cpu_temperature();
  ASSERT_FALSE(cpu.ok());
  EXPECT_EQ(to_text(cpu.error()), "SmcError(-536870212)");
  // The unset TC0P and TC0F count as 0.0 and let the composite go on; the error at TCGC stops it
  // before TCSA.
  EXPECT_EQ(info_keys(fake), (std::vector<std::string>{"PCPC", "TC0P", "TC0F", "TCGC"}));

  EXPECT_FALSE(smc.gpu_temperature().ok());
  EXPECT_EQ(info_keys(fake).back(), "TG0P");
}

// A known physical count wins over the online count, and either is clamped to 1..255: 300 gives
// 255, -3 gives 1, and a missing physical count with 6 online gives 6.
TEST(SmcCores, CoreCount) {
  const struct {
    std::optional<int32_t> physical;
    long online;
    uint8_t count;
  } cases[] = {
      {4, 8, 4},
      {0, 8, 1},
      {1, 8, 1},
      {-3, 8, 1},
      {254, 1, 254},
      {255, 1, 255},
      {300, 1, 255},
      {std::nullopt, 6, 6},
      {std::nullopt, -1, 1},
      {std::nullopt, 0, 1},
      {std::nullopt, 1000, 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core_count(c.physical, c.online), c.count)
        << c.physical.value_or(-99) << " " << c.online;
}

// The core number is added to the character '0' in the key's third place, so core 10 gives ':' and
// core 12 gives '<'. The sum wraps at one byte: 48 + 255 = 303 becomes 47, which is '/'.
TEST(SmcCores, IteratorKeysAndRetryAfterError) {
  FakeSmcService fake;
  fake.set_float(four_cc("TC1C"), 40.0f);
  fake.set_float(four_cc("TC:C"), 50.0f);
  fake.add_fault({four_cc("TC3C"), 9, kOtherFailure, 0, 1});  // fails once
  Smc smc = open(fake);
  CpuIter it(smc.connection(), 12);
  std::vector<float> readings;
  int errors = 0;
  for (;;) {
    auto v = it.next();
    if (std::holds_alternative<CpuIter::End>(v)) break;
    if (std::holds_alternative<Error>(v)) {
      ++errors;
      // An error does not advance the iterator, so the next call asks for the same core again.
      // This loop ends because the fault fires once; a lasting fault would keep it running.
      continue;
    }
    readings.push_back(std::get<float>(v));
  }
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(readings.size(), 12u);
  EXPECT_EQ(readings[0], 40.0f);
  EXPECT_EQ(readings[9], 50.0f);
  // Twelve cores take thirteen info calls, as TC3C is asked for twice.
  EXPECT_EQ(info_keys(fake),
            (std::vector<std::string>{"TC1C", "TC2C", "TC3C", "TC3C", "TC4C", "TC5C", "TC6C",
                                      "TC7C", "TC8C", "TC9C", "TC:C", "TC;C", "TC<C"}));
  EXPECT_EQ(key_type::CpuCoreTemperature(255), four_cc("TC/C"));
}

TEST(SmcCores, CountFromTopology) {
  // No topology under the root: the online processor count decides.
  platform::ProcessorCounts counts{"/nonexistent"};
  EXPECT_FALSE(counts.physical_cpu().has_value());
  FakeSmcService fake;
  Smc smc = open(fake);
  // The online count depends on the machine running the test, so the expectation is computed and
  // not a fixed number.
  EXPECT_EQ(smc.cpu_core_temps(counts).count(),
            core_count(std::nullopt, counts.online_processors()));
}

}  // namespace
}  // namespace sampler
