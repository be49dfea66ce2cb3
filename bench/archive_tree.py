"""Writes a tree of small WebUI PNGs whose "parameters" texts look like real
ones (about 40 prompt tags, a negative prompt, a settings line), for the
archive's benchmarks. Deterministic: the same count writes the same files.

Returns (folder, total bytes of generation text held).
"""
import os
import random
import struct
import zlib

TAGS = ("masterpiece best_quality 1girl solo long_hair short_hair silver_hair black_hair blonde_hair blue_eyes red_eyes "
        "smile open_mouth looking_at_viewer upper_body full_body standing sitting outdoors indoors sky cloud tree "
        "cherry_blossoms night city street lantern_light rain snow sunset beach ocean school_uniform dress armor "
        "sword cat_ears animal_ears tail wings hat glasses jewelry earrings necklace flower hair_ornament ribbon "
        "bokeh depth_of_field dynamic_angle from_above from_below cinematic_lighting detailed_background "
        "highres absurdres newest scenery portrait landscape watercolor oil_painting sketch monochrome").split()
COLORS = "red blue green black white silver golden pink purple orange brown grey".split()
ITEMS = ("hair eyes dress ribbon kimono jacket skirt gloves boots hat scarf flower background bow shirt "
         "cape wings sky lighting theme").split()
TAGS = TAGS + [f"{c}_{i}" for c in COLORS for i in ITEMS]
WEIGHTED = ["(detailed eyes:1.2)", "(smile:1.1)", "<lora:add_detail:0.6>", "<lora:styleA_v2:0.8>", "[from side]"]
JAPANESE = ["猫耳", "夜桜", "着物", "浴衣", "和風", "提灯", "雪景色", "猫", "狐面", "花火"]
NEGATIVE = ("lowres bad_anatomy bad_hands text error missing_fingers extra_digit fewer_digits cropped worst_quality "
            "low_quality normal_quality jpeg_artifacts signature watermark username blurry").split()
SAMPLERS = ["DPM++ 2M", "Euler a", "DDIM", "DPM++ SDE", "UniPC", "DPM++ 2M SDE"]
MODELS = ["animeMix_v3", "realisticVision_v51", "sdxlBase_v10", "ponyDiffusion_v6", "dreamshaper_8"]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


HEAD = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
TAIL = chunk(b"IDAT", zlib.compress(b"\x00\x00\x00\x00\x00")) + chunk(b"IEND", b"")


def parameters(i):
    r = random.Random(i)
    tags = r.sample(TAGS, 32) + r.sample(WEIGHTED, 2)
    if r.random() < 0.15:
        tags += r.sample(JAPANESE, 2)
    prompt = ", ".join(t.replace("_", " ") for t in tags)
    negative = ", ".join(t.replace("_", " ") for t in r.sample(NEGATIVE, 10))
    settings = (f"Steps: {r.randint(20, 40)}, Sampler: {r.choice(SAMPLERS)}, Schedule type: Karras, "
                f"CFG scale: {r.choice([5, 6, 7, 7.5, 8, 9])}, Seed: {r.randint(0, 4_294_967_295)}, Size: 832x1216, "
                f"Model hash: {r.getrandbits(40):010x}, Model: {r.choice(MODELS)}, Denoising strength: 0.4, "
                f"Hires upscale: 1.5, Hires upscaler: R-ESRGAN 4x+, Version: v1.10.1")
    return f"{prompt}\nNegative prompt: {negative}\n{settings}"


def write_tree(root, count, per_folder=1000):
    folder = os.path.join(root, f"archive-{count}")
    stamp = os.path.join(folder, ".complete")
    total = 0
    if os.path.exists(stamp):
        return folder, int(open(stamp).read())
    for i in range(count):
        text = parameters(i).encode("utf-8")
        total += len(text)
        sub = os.path.join(folder, f"d{i // per_folder:03d}")
        if i % per_folder == 0:
            os.makedirs(sub, exist_ok=True)
        itxt = chunk(b"iTXt", b"parameters\x00\x00\x00\x00\x00" + text)
        with open(os.path.join(sub, f"{i:06d}.png"), "wb") as out:
            out.write(HEAD + itxt + TAIL)
    with open(stamp, "w") as out:
        out.write(str(total))
    return folder, total


# A tree whose values give the archive's counts real work: ~40 models of very
# unequal use (one at exactly 1 % for the small-result figures), 10 samplers,
# 0-3 of 150 LoRAs per image written both in the prompt and as "Lora hashes",
# a few sizes, emphasised tags, and one image in ten with no generation text
# at all (what -has:info finds).
FACET_MODELS = [f"{stem}_v{n}" for stem in ("animeMix", "realisticVision", "sdxlBase", "ponyDiffusion", "dreamshaper",
                                             "counterfeit", "meinaMix", "juggernautXL")
                for n in range(1, 6)]
RARE_MODEL = "pastelDream_v2"  # every 100th image; no other model contains the text
FACET_SAMPLERS = SAMPLERS + ["Euler", "DPM++ 3M SDE", "LMS", "Heun"]
FACET_LORAS = [f"{kind}{n:03d}" for kind in ("style", "chara", "detail") for n in range(50)]
FACET_SIZES = ["832x1216", "1216x832", "1024x1024", "512x768", "768x512"]


def faceted_parameters(i):
    r = random.Random(i * 7919 + 1)
    loras = r.sample(FACET_LORAS, r.choice([0, 1, 1, 2, 2, 3]))
    tags = [t.replace("_", " ") for t in r.sample(TAGS, 30)]
    tags += [f"({t}:1.{r.randint(1, 4)})" for t in (t.replace("_", " ") for t in r.sample(TAGS, 2))]
    tags += [f"<lora:{'loras/' if r.random() < 0.3 else ''}{name}:0.{r.randint(4, 9)}>" for name in loras]
    if r.random() < 0.15:
        tags += r.sample(JAPANESE, 2)
    prompt = ", ".join(tags)
    negative = ", ".join(t.replace("_", " ") for t in r.sample(NEGATIVE, 10))
    # Zipf-like use of the models: a few carry most images, the tail a handful.
    model = RARE_MODEL if i % 100 == 7 else FACET_MODELS[min(int(r.paretovariate(1.0)) - 1, len(FACET_MODELS) - 1)
                                                          if r.random() < 0.7 else r.randrange(len(FACET_MODELS))]
    settings = (f"Steps: {r.randint(20, 40)}, Sampler: {r.choice(FACET_SAMPLERS)}, Schedule type: Karras, "
                f"CFG scale: {r.choice([5, 6, 6.5, 7, 7.5, 8, 9])}, Seed: {r.randint(0, 4_294_967_295)}, "
                f"Size: {r.choice(FACET_SIZES)}, Model hash: {r.getrandbits(40):010x}, Model: {model}, "
                f"Denoising strength: 0.4, Hires upscale: 1.5, Hires upscaler: R-ESRGAN 4x+")
    if loras:
        hashes = ", ".join(f"{name}: {r.getrandbits(48):012x}" for name in loras)
        settings += f', Lora hashes: "{hashes}"'
    return f"{prompt}\nNegative prompt: {negative}\n{settings}, Version: v1.10.1"


def write_faceted_tree(root, count, per_folder=1000):
    """Like write_tree, into facets-COUNT; images with i % 10 == 3 carry no text."""
    folder = os.path.join(root, f"facets-{count}")
    stamp = os.path.join(folder, ".complete")
    if os.path.exists(stamp):
        return folder, int(open(stamp).read())
    total = 0
    for i in range(count):
        sub = os.path.join(folder, f"d{i // per_folder:03d}")
        if i % per_folder == 0:
            os.makedirs(sub, exist_ok=True)
        body = b""
        if i % 10 != 3:
            text = faceted_parameters(i).encode("utf-8")
            total += len(text)
            body = chunk(b"iTXt", b"parameters\x00\x00\x00\x00\x00" + text)
        with open(os.path.join(sub, f"{i:06d}.png"), "wb") as out:
            out.write(HEAD + body + TAIL)
    with open(stamp, "w") as out:
        out.write(str(total))
    return folder, total
