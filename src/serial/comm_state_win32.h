// How each line setting changes the device control block. Kept apart from
// the device calls so the field rules can be checked without a port.
#pragma once

#include <windows.h>

#include <cstdint>

#include "serial/port_types.h"

// Changes only the fields that belong to one setting; nullptr for the
// settings that do not go through the control block.
using CommStateRule = void (*)(DCB& dcb, std::int32_t value);

inline void SetLineSpeedField(DCB& dcb, std::int32_t value) { dcb.BaudRate = static_cast<DWORD>(static_cast<std::uint32_t>(value)); }

inline void SetStopBitField(DCB& dcb, std::int32_t value) { dcb.StopBits = static_cast<BYTE>(value & 0xFF); }

// Every kind of flow control off, DTR and RTS held inactive; binary mode,
// parity checking, error replacement, null stripping and abort-on-error stay.
inline void ClearHandshakingFields(DCB& dcb, std::int32_t) {
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
}

// Byte size, and the framing the driver would refuse alongside it: more than
// 5 bits means one stop bit, 8 or more leaves no room for parity, and 5 bits
// cannot have two stop bits.
inline void SetDataBitFields(DCB& dcb, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    dcb.ByteSize = static_cast<BYTE>(value & 0xFF);
    if (bits > 5) dcb.StopBits = ONESTOPBIT;
    if (bits >= 8) {
        dcb.fParity = FALSE;
        dcb.Parity = NOPARITY;
    }
    if (bits == 5 && dcb.StopBits > ONE5STOPBITS) dcb.StopBits = ONE5STOPBITS;
}

inline CommStateRule CommStateRuleFor(PortOption option) {
    switch (option) {
        case PortOption::LineSpeed: return SetLineSpeedField;
        case PortOption::StopBitCode: return SetStopBitField;
        case PortOption::HandshakingOff: return ClearHandshakingFields;
        case PortOption::DataBits: return SetDataBitFields;
        default: return nullptr;
    }
}
