#pragma once

#include <QByteArray>

// Reader escape commands of the ACS contactless readers that speak the E0 00 00 command set:
// ACR1252U, ACR1255U-J1 and ACR1281U-C1 (other readers ignore or refuse them; the desk then only
// loses the polling set-up, the feedback and the firmware text). Answers start E1 00 00 00.
// Each is sent over a direct connection with PcscCard::escape().
namespace platform::pcsc::escape {

// Automatic PICC polling on (E0 00 00 23, one byte of polling options).
inline QByteArray enablePolling() { return QByteArray::fromHex("e000002301" "89"); }
// Buzzer on for 6 x 10 ms (E0 00 00 28, one byte of duration in 10 ms).
inline QByteArray shortBeep() { return QByteArray::fromHex("e000002801" "06"); }
// Buzzer on for 63 x 10 ms.
inline QByteArray longBeep() { return QByteArray::fromHex("e000002801" "3f"); }
// LED control (E0 00 00 29, one byte of LED bits): red on, everything else off.
inline QByteArray redLightOn() { return QByteArray::fromHex("e000002901" "01"); }
// LED control: all off.
inline QByteArray lightsOff() { return QByteArray::fromHex("e000002901" "00"); }
// Firmware version: answered E1 00 00 00 n followed by n ASCII bytes.
inline QByteArray firmwareVersion() { return QByteArray::fromHex("e000001800"); }

} // namespace platform::pcsc::escape
