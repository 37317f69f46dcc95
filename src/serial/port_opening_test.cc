/*
 * Checks how a serial port is opened, from the text of an open string or a base and IRQ to the
 * port record and host device that result. Some tests call the parsing, table and programming
 * functions directly; others drive a SerialDriver on a simulated platform and read its last error,
 * its port record and what the simulated peer saw. A driver keeps its open port and claimed IRQ
 * line between calls, so most loops build a new rig for each case, and the tests that reuse one
 * depend on the order of their steps.
 */
#include "serial/port_opening.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/simulated_line.h"
#include "serial/port_driver.h"

namespace talvenik::serial {
namespace {

using platform::LineOpenError;

// The order of the members matters: the peer attaches to the platform before the driver is built
// on it, and the platform is destroyed last.
struct OpeningRig {
  platform::SimulatedPlatform platform;
  std::shared_ptr<platform::SimulatedPeer> peer = platform::SimulatedPeer::attach(platform);
  SerialDriver driver{platform};

  int open(const std::string& text) {
    driver.openPort(text);
    return driver.lastSerialError();
  }
  // Record 1 is the one the driver uses until selectPort is called. The port opened does not
  // choose the record: a port at 0x2E8, COM4's address, still lands here.
  const SerialPort& record() const { return driver.port(1); }
  // Empty when no line was asked for, since back() on an empty list would be undefined.
  std::string lastDevice() const {
    return peer->openedLineNames().empty() ? "" : peer->openedLineNames().back();
  }
};

// The number is cut at the first character that is no digit, so "1200baud" gives 1200, "&h2580"
// gives 0x2580 = 9600, and "RBx" counts as a buffer field with the number 0. An RB field never
// becomes the option word: in "X,rb70000,RTS" only RTS replaces X. The empty field in ",,RTS" ends
// the options, so RTS is not read there.
TEST(OpenStringTest, FieldsAreCutAndRead) {
  struct Case {
    const char* text;
    LineSettings line;
    bool hasBufferSize;
    int32_t bufferSize;
    const char* option;
  };
  const Case cases[] = {
      {"COM2:19200,N,8,1", {2, 19200, 'N', 8, 1}, false, 0, ""},
      {" com1:\t2400, e ,7,1", {1, 2400, 'E', 7, 1}, false, 0, ""},
      {"COM1:&h2580,N,8,1", {1, 9600, 'N', 8, 1}, false, 0, ""},
      {"COM1:-300,N,8,1", {1, -300, 'N', 8, 1}, false, 0, ""},
      {"COM1:1200baud,N,8,1", {1, 1200, 'N', 8, 1}, false, 0, ""},
      {"COM3:9600,O,8,2,RB1024,RTS", {3, 9600, 'O', 8, 2}, true, 1024, "RTS"},
      {"COM1:9600,N,8,1,X,rb70000,RTS", {1, 9600, 'N', 8, 1}, true, 70000, "RTS"},
      {"COM1:9600,N,8,1,,RTS", {1, 9600, 'N', 8, 1}, false, 0, ""},
      {"COM1:9600,N,8,1,RBx", {1, 9600, 'N', 8, 1}, true, 0, ""},
      {"COM9:9600,Z,0,7", {9, 9600, 'Z', 0, 7}, false, 0, ""},  // values checked later
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenString open;
    ASSERT_EQ(0, parseOpenString(c.text, &open));
    EXPECT_EQ(c.line, open.line);
    EXPECT_EQ(c.hasBufferSize, open.hasBufferSize);
    EXPECT_EQ(c.bufferSize, open.bufferSize);
    EXPECT_EQ(c.option, open.optionWord);
  }
}

TEST(OpenStringTest, MissingFieldsAreRefused) {
  for (const char* text :
       {"", "COM1", ":2400,N,8,1", "COM1:,N,8,1", "COM1:2400", "COM1:2400,,8,1", "COM1:2400,N,,1",
        "COM1:2400,N,8", "COM1:2400,N,8,1,RB", "COM1:2400,N,8,1,rb"}) {
    SCOPED_TRACE(text);
    OpenString open;
    EXPECT_EQ(5, parseOpenString(text, &open));
  }
}

// The RB number is cut to 16 signed bits before the minimum applies: 70000 - 65536 = 4464, while
// 50 and -5 both rise to 128. The high-water mark moves with the size (128 gives 64, 1024 gives
// 960), but the low-water mark stays at 32.
TEST(OpenPortTest, BufferSizeComesFromTheRbField) {
  struct Case {
    const char* options;
    int size;
  };
  const Case cases[] = {{"", 128},      {",RB50", 128},     {",RB1024", 1024},
                        {",RB-5", 128}, {",RB70000", 4464}, {",RB&H200", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    OpeningRig rig;
    ASSERT_EQ(0, rig.open(std::string("COM1:2400,N,8,1") + c.options));
    EXPECT_EQ(c.size, rig.record().bufferSize);
    EXPECT_EQ(c.size - 64, rig.record().highWater);
    EXPECT_EQ(32, rig.record().lowWater);
  }
}

// Only the first letter counts, in either case, and the last word wins, so the pair X and RTS is
// tried in both orders. A word that is not known, such as Q, still opens the port without flow
// control; setFlowControl refuses the same word with 5.
TEST(OpenPortTest, FlowControlComesFromTheLastOptionWord) {
  struct Case {
    const char* options;
    int flow;
  };
  const Case cases[] = {{"", kFlowNone},           {",RTS", kFlowHardware},
                        {",cts", kFlowHardware},   {",XON", kFlowSoftware},
                        {",NONE", kFlowNone},      {",Q", kFlowNone},
                        {",X,RTS", kFlowHardware}, {",RTS,X", kFlowSoftware}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    OpeningRig rig;
    ASSERT_EQ(0, rig.open(std::string("COM1:2400,N,8,1,RB1024") + c.options));
    EXPECT_EQ(c.flow, rig.record().flowControl);
  }
}

// The divisor is 115200 / baud without its fraction: 2400 gives 48, and 33600 gives 3.43, so 3,
// which runs at 38400. In the line-control value the low two bits are the data bits minus 5, 4
// means two stop bits, 8 turns parity on and 16 makes it even. So 7 bits, even, one stop is 2 + 8
// + 16 = 0x1A, and 5 bits, odd, two stops is 4 + 8 = 0x0C.
TEST(OpenPortTest, LineIsProgrammedAndItsMeaningApplied) {
  struct Case {
    const char* text;
    int lineControl;
    int divisor;
    platform::LineSettings applied;
  };
  const Case cases[] = {
      {"COM1:2400,E,7,1", 0x1A, 48, {2400, 'E', 7, 1}},
      {"COM1:19200,N,8,1", 0x03, 6, {19200, 'N', 8, 1}},
      {"COM1:115200,O,5,2", 0x0C, 1, {115200, 'O', 5, 2}},
      {"COM1:33600,n,8,1", 0x03, 3, {38400, 'N', 8, 1}},  // what divisor 3 runs at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenString open;
    ASSERT_EQ(0, parseOpenString(c.text, &open));
    LineProgram program;
    ASSERT_EQ(0, programLine(open.line, &program));
    EXPECT_EQ(c.lineControl, program.lineControl);
    EXPECT_EQ(c.divisor, program.divisor);
    OpeningRig rig;
    ASSERT_EQ(0, rig.open(c.text));
    EXPECT_EQ(c.applied, rig.peer->settings());
  }
}

// The bauds sit just outside the limits: 1 would need divisor 115200, more than 16 bits hold, and
// 115201 would need one below 1. COM0 fails here because nothing names a line for it;
// EachPortOpensItsDevice opens it once a setting or setPortLine does.
TEST(OpenPortTest, BadValuesFailWithFiveAndLeaveNothingBehind) {
  for (const char* text :
       {"", "COM5:2400,N,8,1", "COM0:2400,N,8,1", "COM1:2400,M,8,1", "COM1:2400,N,4,1",
        "COM1:2400,N,9,1", "COM1:2400,N,8,3", "COM1:0,N,8,1", "COM1:1,N,8,1", "COM1:115201,N,8,1",
        "COM1:-2400,N,8,1", "COM1:2400,N,8,1,RB"}) {
    SCOPED_TRACE(text);
    OpeningRig rig;
    EXPECT_EQ(5, rig.open(text));
    EXPECT_FALSE(rig.record().isOpen);
    EXPECT_FALSE(rig.peer->lineOpen());
    EXPECT_EQ(0, rig.open("COM1:2400,N,8,1"));  // the IRQ line was given back
  }
}

// The refusal comes when the settings are applied, after the line itself has opened, so the driver
// has to close that line again.
TEST(OpenPortTest, SettingsTheDeviceRefusesFailWithFive) {
  OpeningRig rig;
  rig.peer->refuseSettings(true);
  EXPECT_EQ(5, rig.open("COM1:2400,N,8,1"));
  EXPECT_FALSE(rig.peer->lineOpen());
}

// Error 54 has two sources here. Either the device is asked for and refuses, or a blank setting
// makes the address word 0 and no device is asked for at all. The blank cases use kNone, so the 54
// cannot come from a refusal by the peer.
TEST(OpenPortTest, PortWithoutAnAddressOrDeviceFailsWithFiftyFour) {
  struct Case {
    const char* text;
    const char* blankSetting;  // set blank: no such port
    LineOpenError refusal;
    bool deviceAsked;
  };
  const Case cases[] = {
      {"COM1:2400,N,8,1", nullptr, LineOpenError::kNoDevice, true},
      {"COM1:2400,N,8,1", nullptr, LineOpenError::kNotALine, true},
      {"COM1:2400,N,8,1", "TALVENIK_COM1", LineOpenError::kNone, false},
      {"COM2:2400,N,8,1", "TALVENIK_COM2", LineOpenError::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpeningRig rig;
    if (c.blankSetting) rig.platform.setEnvironment(c.blankSetting, " ");
    rig.peer->refuseOpen(c.refusal);
    EXPECT_EQ(54, rig.open(c.text));
    EXPECT_FALSE(rig.record().isOpen);
    EXPECT_EQ(c.deviceAsked, !rig.peer->openedLineNames().empty());
  }
}

// The 1024 bytes asked for exceed the 1000 the driver may use, while 512 fit. The second open also
// shows that the failed one left the record and its IRQ line free.
TEST(OpenPortTest, BufferBeyondTheMemoryFailsWithSeven) {
  platform::SimulatedPlatform platform;
  auto peer = platform::SimulatedPeer::attach(platform);
  SerialDriver driver(platform, /*bufferMemory=*/1000);
  driver.openPort("COM1:2400,N,8,1,RB1024");
  EXPECT_EQ(7, driver.lastSerialError());
  EXPECT_FALSE(peer->lineOpen());
  driver.openPort("COM1:2400,N,8,1,RB512");
  EXPECT_EQ(0, driver.lastSerialError());
}

// A blank setting removes COM1 and COM2 but not COM3 or COM4: their address word 0 is replaced by
// the standard base, so COM3 still reaches /dev/ttyS2.
TEST(OpenPortTest, EachPortOpensItsDevice) {
  struct Case {
    const char* text;
    const char* setting;
    const char* value;
    const char* device;
    const char* told = nullptr;  // setPortLine's line for the port
  };
  const Case cases[] = {
      {"COM1:2400,N,8,1", nullptr, nullptr, "/dev/ttyS0"},
      {"COM2:2400,N,8,1", nullptr, nullptr, "/dev/ttyS1"},
      {"COM2:2400,N,8,1", "TALVENIK_COM2", "telnet:tcp:bbs:23", "telnet:tcp:bbs:23"},
      {"COM3:2400,N,8,1", "TALVENIK_COM3", "", "/dev/ttyS2"},  // 0 in the table: 0x3E8
      {"COM4:2400,N,8,1", nullptr, nullptr, "/dev/ttyS3"},
      {"COM0:38400,N,8,1", "TALVENIK_COM0", "stdio", "stdio"},
      // A told line wins over the setting, a blank one included.
      {"COM1:2400,N,8,1", nullptr, nullptr, "fd:7", "fd:7"},
      {"COM1:2400,N,8,1", "TALVENIK_COM1", "/dev/ttyS4", "fd:7", "fd:7"},
      {"COM1:2400,N,8,1", "TALVENIK_COM1", " ", "fd:7", "fd:7"},
      {"COM0:38400,N,8,1", nullptr, nullptr, "stdio", "stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " told " << (c.told ? c.told : "nothing"));
    OpeningRig rig;
    if (c.setting) rig.platform.setEnvironment(c.setting, c.value);
    if (c.told) rig.driver.setPortLine(c.text[3] - '0', c.told);  // the COMn of the text
    ASSERT_EQ(0, rig.open(c.text));
    EXPECT_EQ(c.device, rig.lastDevice());
  }
}

// With word 0, COM1 and COM2 keep their IRQ but get base 0, which openPort reports as 54.
TEST(OpenPortTest, PortTableGivesAddressAndIrqLine) {
  struct Case {
    int port;
    int word;
    PortAddress address;
  };
  const Case cases[] = {
      {1, 0x3F8, {0x3F8, 4}}, {1, 0x2F8, {0x2F8, 3}}, {2, 0x2F8, {0x2F8, 3}},
      {3, 0x3E8, {0x3E8, 4}}, {3, 0, {0x3E8, 4}},     {4, 0, {0x2E8, 3}},
      {1, 0, {0, 4}},         {2, 0, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(c.address, portTableEntry(c.port, c.word));
  }
}

// COM1 and COM3 share IRQ 4, so only one of them can be open at a time, whichever records they
// use.
TEST(OpenPortTest, RecordsCannotShareAnIrqLineOrOpenTwice) {
  platform::SimulatedPlatform platform;
  auto first = platform::SimulatedPeer::create(platform);
  auto second = platform::SimulatedPeer::create(platform);
  // COM2 gets a peer of its own because it is opened while COM1's line is still in use.
  platform.setLineFactory([&](const std::string& lineName, LineOpenError* error) {
    return (lineName == "/dev/ttyS1" ? second : first)->openLine(lineName, error);
  });
  SerialDriver driver(platform);
  driver.openPort("COM1:2400,N,8,1");  // IRQ 4
  ASSERT_EQ(0, driver.lastSerialError());
  driver.openPort("COM1:2400,N,8,1");
  EXPECT_EQ(52, driver.lastSerialError());
  // The refused second open must leave the port that is already open as it was.
  EXPECT_TRUE(driver.port(1).isOpen);

  driver.selectPort(2);
  driver.openPort("COM3:2400,N,8,1");  // IRQ 4 as well
  EXPECT_EQ(52, driver.lastSerialError());
  // Still one name: the IRQ conflict is found before COM3's device is asked for.
  EXPECT_EQ(1u, first->openedLineNames().size());
  driver.openPort("COM2:2400,N,8,1");  // IRQ 3
  EXPECT_EQ(0, driver.lastSerialError());

  driver.selectPort(1);
  driver.closePort();
  // Record 2 still holds COM2 on IRQ 3, so a third record tries the freed IRQ 4.
  driver.selectPort(3);
  driver.openPortAt(0x3E8, 4);  // free again
  EXPECT_EQ(0, driver.lastSerialError());
}

// Unlike openPort, openPortAt is given no line settings, so it must apply none and leave the
// device at 2400,E,7,1. Its buffer is a fixed 512 bytes, with the high-water mark at 512 - 64 =
// 448. The IRQ need not be the port table's: 0x2E8 opens on 5 here, not on 3.
TEST(OpenPortAtTest, OpensAtABaseKeepingTheDevicesSettings) {
  struct Case {
    int base;
    int irq;
    const char* setting;
    const char* device;
  };
  const Case cases[] = {
      {0x2E8, 5, nullptr, "/dev/ttyS3"},
      {0x3F8, 4, nullptr, "/dev/ttyS0"},
      {0x2A8, 12, "TALVENIK_PORT_2A8", "/dev/ttyUSB0"},
      {0x1000, 7, "TALVENIK_PORT_1000", "fd:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    OpeningRig rig;
    if (c.setting) rig.platform.setEnvironment(c.setting, c.device);
    rig.peer->setSettings({2400, 'E', 7, 1});
    rig.driver.openPortAt(c.base, c.irq);
    ASSERT_EQ(0, rig.driver.lastSerialError());
    EXPECT_EQ(c.device, rig.lastDevice());
    EXPECT_EQ(512, rig.record().bufferSize);
    EXPECT_EQ(448, rig.record().highWater);
    EXPECT_EQ(kFlowNone, rig.record().flowControl);
    EXPECT_TRUE(rig.peer->appliedSettings().empty());
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((platform::LineSettings{2400, 'E', 7, 1}), rig.peer->settings());
    // The port holds its IRQ line: no other record opens on it.
    rig.driver.selectPort(2);
    rig.driver.openPortAt(0x2F8, c.irq);
    EXPECT_EQ(52, rig.driver.lastSerialError());
  }
}

// 7 + 8 = 0x0F and 10 + 0x68 = 0x72 are at the edges of the two ranges. The lines that map to 0
// (0, 8, 9 and 16) are the ones openPortAt refuses with 5 in the next test.
TEST(OpenPortAtTest, IrqLinesMapToTheirVectors) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0x09},  {7, 0x0F},  {8, 0},
                                       {9, 0}, {10, 0x72}, {15, 0x77}, {16, 0}};
  for (const auto& [irq, vector] : cases) {
    SCOPED_TRACE(irq);
    EXPECT_EQ(vector, interruptVectorFor(irq));
  }
}

TEST(OpenPortAtTest, BadIrqBaseOrDeviceFail) {
  struct Case {
    int base;
    int irq;
    int code;
  };
  const Case cases[] = {{0x3F8, 8, 5},  {0x3F8, 9, 5}, {0x3F8, 0, 5},
                        {0x3F8, 16, 5}, {0, 5, 5},     {0x2A8, 5, 54}};
  for (const Case& c : cases) {
    // Packs base and IRQ into one number for the trace: 0x3F8 is 1016, so IRQ 8 shows as 101608.
    SCOPED_TRACE(c.base * 100 + c.irq);
    OpeningRig rig;
    rig.driver.openPortAt(c.base, c.irq);
    EXPECT_EQ(c.code, rig.driver.lastSerialError());
    EXPECT_FALSE(rig.record().isOpen);
    rig.driver.openPortAt(0x3F8, 5);  // a claimed IRQ line was given back
    EXPECT_EQ(0, rig.driver.lastSerialError());
    // The same call now fails, because the open just before it holds both the record and IRQ 5.
    rig.driver.openPortAt(0x3F8, 5);
    EXPECT_EQ(52, rig.driver.lastSerialError());
  }
}

// The cases share one open port and must run in this order: the empty word and Q are expected to
// leave the software flow control that "X" set just before them. The empty word reports success, Q
// reports 5.
TEST(SetFlowControlTest, FirstLetterChoosesAndAnythingElseChangesNothing) {
  struct Case {
    const char* word;
    int flow;
    int code;
  };
  const Case cases[] = {{"N", kFlowNone, 0},     {"c", kFlowHardware, 0}, {"RTS", kFlowHardware, 0},
                        {"X", kFlowSoftware, 0}, {"", kFlowSoftware, 0},  {"Q", kFlowSoftware, 5}};
  OpeningRig rig;
  rig.driver.setFlowControl("X");
  EXPECT_EQ(52, rig.driver.lastSerialError());
  ASSERT_EQ(0, rig.open("COM1:2400,N,8,1,XON"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    rig.driver.setFlowControl(c.word);
    EXPECT_EQ(c.code, rig.driver.lastSerialError());
    EXPECT_EQ(c.flow, rig.record().flowControl);
  }
}

TEST(SetFlowControlTest, SwitchingReleasesAFarEndPausedUnderTheOldScheme) {
  OpeningRig rig;
  ASSERT_EQ(0, rig.open("COM1:2400,N,8,1,RTS"));
  // 100 bytes fit the 128-byte buffer but pass its high-water mark of 64, so the driver drops RTS.
  rig.peer->deliver(std::string(100, 'a'));
  EXPECT_EQ(100, rig.driver.bytesWaiting());
  ASSERT_FALSE(rig.peer->requestToSend());
  rig.driver.setFlowControl("N");
  // RTS must rise although the 100 bytes are still unread; otherwise the far end would stay paused
  // under a scheme that no longer uses RTS.
  EXPECT_TRUE(rig.peer->requestToSend());
}

}  // namespace
}  // namespace talvenik::serial
