/*
 * Packs what the search fields lack of an image into one compressed record and joins the two again
 * into metadata. packStoredTexts writes a flag, then either the error or the embedded texts,
 * source text, sidecar and character prompts; storedImage reads the same sequence and takes the
 * generator, prompts and settings from the SearchFields. Both arguments of storedImage must
 * therefore belong to the same image, and the two functions must change together.
 */
#include "archive/stored_record.h"

#include "archive/byte_coding.h"
#include "archive/packed_blob.h"
#include "archive/wtf8.h"

namespace viewer {

std::string packStoredTexts(const std::optional<ImageMetadata>& meta, std::string_view error) {
    std::string out;
    out.push_back(meta ? 1 : 0);
    if (!meta) {
        putText(out, error);
        return packBlob(out);
    }
    putVarint(out, meta->texts.size());
    for (const TextEntry& entry : meta->texts) {
        putText(out, toWtf8(entry.name));
        putText(out, toWtf8(entry.text));
    }
    out.push_back(meta->sourceText ? 1 : 0);
    if (meta->sourceText) putText(out, toWtf8(*meta->sourceText));
    // Last, so that a record written before sidecars were read, which ends
    // after the source text, still decodes.
    const std::vector<CharacterPrompt> none;
    const std::vector<CharacterPrompt>& characters = meta->info ? meta->info->characterPrompts : none;
    // The flag byte is written when either a sidecar or characters follow. With characters alone
    // it is 0, so the reader does not take the list for a sidecar; with neither, the record ends
    // here.
    if (meta->sidecar || !characters.empty()) out.push_back(meta->sidecar ? 1 : 0);
    if (meta->sidecar) {
        putText(out, toWtf8(meta->sidecar->name));
        putText(out, toWtf8(meta->sidecar->text));
    }
    // NovelAI's character prompts: not search fields of their own (their
    // texts are among the fields' source texts), yet prompt sources the
    // record must show as the reader gave them.
    if (!characters.empty()) {
        putVarint(out, characters.size());
        for (const CharacterPrompt& character : characters) {
            putVarint(out, character.number);
            putText(out, toWtf8(character.prompt));
            putText(out, toWtf8(character.negative));
        }
    }
    return packBlob(out);
}

StoredImage storedImage(const SearchFields& fields, std::string_view packedTexts) {
    // The text views read below point into this string, so it has to outlive the reader.
    const std::string bytes = unpackBlob(packedTexts);
    ByteReader in{bytes};
    StoredImage out;
    auto flag = [&] {
        if (in.bytes.empty() || static_cast<unsigned char>(in.bytes[0]) > 1) throw std::runtime_error(kDamagedRecordMessage);
        const bool set = in.bytes[0] == 1;
        in.bytes.remove_prefix(1);
        return set;
    };
    if (!flag()) {
        out.error = fromWtf8(in.textView());
        in.end();
        return out;
    }
    ImageMetadata meta;
    for (std::size_t n = in.count(2); n > 0; --n) {
        TextEntry entry;
        entry.name = fromWtf8(in.textView());
        entry.text = fromWtf8(in.textView());
        meta.texts.push_back(std::move(entry));
    }
    if (flag()) meta.sourceText = fromWtf8(in.textView());
    // The emptiness test comes first because flag() raises an error when no byte is left, and a
    // record may rightly end after the source text.
    if (!in.bytes.empty() && flag()) {
        SidecarFile sidecar;
        sidecar.name = fromWtf8(in.textView());
        sidecar.text = fromWtf8(in.textView());
        meta.sidecar = std::move(sidecar);
    }
    std::vector<CharacterPrompt> characters;
    // Bytes still left after the sidecar part are the character list.
    if (!in.bytes.empty()) {
        for (std::size_t n = in.count(3); n > 0; --n) {
            CharacterPrompt character;
            character.number = static_cast<std::size_t>(in.varint());
            character.prompt = fromWtf8(in.textView());
            character.negative = fromWtf8(in.textView());
            characters.push_back(std::move(character));
        }
    }
    in.end();
    // Without hasInfo, info stays unset, which keeps an image with no generation information apart
    // from one whose prompt is empty.
    if (fields.hasInfo) {
        GenerationInfo info;
        info.generator = fromWtf8(fields.generator);
        info.prompt = fromWtf8(fields.prompt);
        info.negativePrompt = fromWtf8(fields.negative);
        for (const auto& [key, value] : fields.settings) info.settings.push_back({fromWtf8(key), fromWtf8(value)});
        info.characterPrompts = std::move(characters);
        meta.info = std::move(info);
    }
    out.meta = std::move(meta);
    return out;
}

}  // namespace viewer
