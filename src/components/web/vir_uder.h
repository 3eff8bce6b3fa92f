// The encoder component: uuencoding, base64, quoted-printable and URL encoding, each way,
// between two files (with numbered part files on the encoded side) or two memory values.
// Actions run to completion inside Set and report the source consumed as Progress events.
#pragma once

#include <cstdint>
#include <span>

#include "codec/codec_engine.h"
#include "frame/component_object.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "platform/files.h"

namespace tessaro {

class VirUder final : public WithProperties<VirUder, ComponentObject> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    void Destroy() override;

private:
    // A binary value whose buffer grows in steps of 1,024 bytes and always holds a zero byte
    // after the data.
    class Value {
    public:
        Value() = default;
        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;
        ~Value() { delete[] data_; }
        bool Assign(const char* bytes, uint32_t length);
        // A fresh buffer of exactly `size` bytes (the old contents go); false without memory,
        // which leaves the value empty.
        bool Replace(uint32_t size);
        void SetLength(uint32_t length);
        void Clear();
        const char* Text() const { return data_ ? data_ : ""; }
        char* Data() { return data_; }
        uint32_t Length() const { return length_; }
        uint32_t Capacity() const { return capacity_; }

    private:
        char* data_ = nullptr;
        uint32_t length_ = 0;
        uint32_t capacity_ = 0;
    };

    // Action reads 0: every action has ended when its write returns.
    static int Idle(const VirUder&) { return 0; }
    int PutAction(int action);
    int DecodeFile();
    int EncodeFile();
    int DecodeMemory();
    int EncodeMemory();
    // The text of a value that names a file, up to its length or a zero byte in it. False,
    // with `name` untouched, when that is longer than a file name can be: cut, it would name
    // another file.
    static bool NameFrom(const Value& value, char* name);
    static void OnProgress(void* cookie, int percent);
    uint16_t Step() const { return progressStep_; }
    // A host may write from inside a Progress event: the action's buffers and names are
    // locked, and a second action is refused, while one runs.
    bool ActionRunning() const override { return running_; }

    Value decoded_;
    Value encoded_;
    char fileName_[platform::kMaxFileName + 1] = {};
    char fileMode_[codec::kUuModeCapacity + 1] = {};
    int16_t partNumber_ = 0;
    int format_ = codec::kUuencode;
    bool strict_ = true;
    uint32_t maxPartSize_ = 0;
    bool overwrite_ = false;
    uint8_t progressStep_ = 1;
    bool running_ = false;
};

}  // namespace tessaro
