// A posted message of the system: an event whose type is the message number (WM_APP + n) and
// whose payload is a typed value instead of two integers and a heap block that the receiver frees.
// Held messages are copied by clone(), so a payload must be copyable.
#pragma once

#include "platform/win/WindowHandles.h"

#include <QEvent>

#include <memory>
#include <utility>

template <class Payload> class PostedMessage : public QEvent
{
public:
    PostedMessage(UINT message, Payload payload)
        : QEvent(MfMessageEventType(message)), m_payload(std::move(payload))
    {
        static_assert(WM_APP >= QEvent::User && WM_APP <= QEvent::MaxUser);
    }
    PostedMessage* clone() const override { return new PostedMessage(*this); }

    UINT Message() const { return static_cast<UINT>(type()); }
    const Payload& payload() const { return m_payload; }

    // The message's payload when event is a message of this number with this payload type, else null.
    static const Payload* From(const QEvent* event, UINT message)
    {
        if (event->type() != MfMessageEventType(message)) {
            return nullptr;
        }
        const auto* posted = dynamic_cast<const PostedMessage*>(event);
        return posted ? &posted->m_payload : nullptr;
    }

private:
    Payload m_payload;
};

// Posts message with its payload to the window of handle; false when that window has gone.
template <class Payload> bool MfPostMessage(HWND handle, UINT message, Payload payload)
{
    return PostMessage(handle, std::make_unique<PostedMessage<Payload>>(message, std::move(payload)));
}
