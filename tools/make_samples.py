#!/usr/bin/env python3
"""Writes the sample images in samples/ that the run command and the README use.

PNG files are written here with the standard library (zlib, struct); the JPEG
and WebP samples are converted from a PNG with ImageMagick and cwebp, and their
EXIF UserComment is written by exiftool. Run from anywhere:

    python3 tools/make_samples.py
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "samples")

WIDTH, HEIGHT = 96, 144  # the 2:3 portrait shape generators usually write


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pixels(seed: int) -> bytes:
    """A soft two-colour gradient so that the preview shows something."""
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])  # filter type None
        for x in range(WIDTH):
            r = (x * 255 // WIDTH + seed * 40) % 256
            g = (y * 255 // HEIGHT + seed * 80) % 256
            b = ((x + y) * 255 // (WIDTH + HEIGHT) + seed * 20) % 256
            row += bytes((r, g, b))
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path: str, seed: int, texts=()) -> None:
    """texts: (kind, keyword, text) with kind "tEXt", "zTXt" or "iTXt"; text chunks go before IDAT."""
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    for kind, keyword, text in texts:
        key = keyword.encode("latin-1")
        if kind == "tEXt":
            out += chunk(b"tEXt", key + b"\0" + text.encode("utf-8"))
        elif kind == "zTXt":
            out += chunk(b"zTXt", key + b"\0\0" + zlib.compress(text.encode("utf-8")))
        else:
            out += chunk(b"iTXt", key + b"\0\0\0\0\0" + text.encode("utf-8"))
    out += chunk(b"IDAT", zlib.compress(pixels(seed), 9))
    out += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


WEBUI_PARAMETERS = "\n".join([
    "masterpiece, best quality, 1girl, solo, silver hair, cherry blossoms, 夜桜, lantern light",
    "Negative prompt: lowres, bad anatomy, worst quality, watermark",
    'Steps: 28, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 6.5, Seed: 1234567890, '
    'Size: 832x1216, Model hash: 6ce0161689, Model: animagineXL_v31, VAE: sdxl_vae.safetensors, '
    'Denoising strength: 0.4, Clip skip: 2, Hires upscale: 1.5, Hires steps: 12, '
    'Hires upscaler: R-ESRGAN 4x+ Anime6B, '
    'Hires prompt: "masterpiece, best quality, 1girl, solo, silver hair, detailed eyes", '
    'Template: "masterpiece, best quality, 1girl, solo, __hair_colour__ hair, {cherry blossoms|autumn leaves}", '
    'Negative Template: "lowres, bad anatomy, __negative_common__", '
    'Lora hashes: "add_detail: 7c6bad76eb54, flat2: 4c8b2e12a1f0", '
    'TI hashes: "easynegative: c74b4e810b03", Version: v1.10.1',
])

NOVELAI_DESCRIPTION = "1girl, solo, blue eyes, school uniform, classroom, window light"
NOVELAI_COMMENT = json.dumps({
    "prompt": NOVELAI_DESCRIPTION + ", best quality, amazing quality",
    "steps": 28,
    "height": 1216,
    "width": 832,
    "scale": 5.0,
    "uncond_scale": 1.0,
    "cfg_rescale": 0.0,
    "seed": 2718281828,
    "n_samples": 1,
    "noise_schedule": "karras",
    "sampler": "k_euler_ancestral",
    "sm": False,
    "sm_dyn": False,
    "uc": "lowres, artistic error, film grain, scan artifacts, worst quality",
    "request_type": "PromptGenerateRequest",
    "v4_prompt": {"caption": {"base_caption": NOVELAI_DESCRIPTION}},
}, ensure_ascii=False)

COMFY_PROMPT = json.dumps({
    "4": {"class_type": "CheckpointLoaderSimple", "inputs": {"ckpt_name": "sd_xl_base_1.0.safetensors"}},
    "5": {"class_type": "EmptyLatentImage", "inputs": {"width": 1024, "height": 1024, "batch_size": 1}},
    "6": {"class_type": "CLIPTextEncode",
          "inputs": {"text": "a lighthouse on a cliff at dusk, volumetric light, oil painting", "clip": ["4", 1]}},
    "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry, text, watermark", "clip": ["4", 1]}},
    "3": {"class_type": "KSampler",
          "inputs": {"seed": 156680208700286, "steps": 20, "cfg": 8.0, "sampler_name": "euler",
                     "scheduler": "normal", "denoise": 1.0, "model": ["4", 0], "positive": ["6", 0],
                     "negative": ["7", 0], "latent_image": ["5", 0]}},
    "8": {"class_type": "VAEDecode", "inputs": {"samples": ["3", 0], "vae": ["4", 2]}},
    "9": {"class_type": "SaveImage", "inputs": {"filename_prefix": "ComfyUI", "images": ["8", 0]}},
})

EXIF_PARAMETERS = "\n".join([
    "watercolor, mountain village, morning mist, 朝霧の山村",
    "Negative prompt: photo, realistic, lowres",
    "Steps: 24, Sampler: Euler a, Schedule type: Automatic, CFG scale: 7, Seed: 42, Size: 768x512, "
    "Model hash: 31e35c80fc, Model: sd_v1-5, Version: v1.9.4",
])


def require(tool: str) -> str:
    path = shutil.which(tool)
    if not path:
        sys.exit(f"make_samples: {tool} is missing; run tools/setup.sh")
    return path


def main() -> None:
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "webui-template-hires.png"), 0, [("tEXt", "parameters", WEBUI_PARAMETERS)])
    write_png(os.path.join(OUT, "novelai.png"), 1, [
        ("tEXt", "Title", "NovelAI generated image"),
        ("tEXt", "Description", NOVELAI_DESCRIPTION),
        ("tEXt", "Software", "NovelAI"),
        ("tEXt", "Source", "NovelAI Diffusion V4.5 4BDE2A90"),
        ("zTXt", "Comment", NOVELAI_COMMENT),
    ])
    write_png(os.path.join(OUT, "comfyui.png"), 2, [("tEXt", "prompt", COMFY_PROMPT)])
    write_png(os.path.join(OUT, "no-text.png"), 3)

    convert = require("convert")
    cwebp = require("cwebp")
    exiftool = require("exiftool")
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.png")
        write_png(base, 4)
        jpeg = os.path.join(OUT, "webui-exif.jpg")
        webp = os.path.join(OUT, "webui-exif.webp")
        subprocess.run([convert, base, "-strip", "-quality", "90", jpeg], check=True)
        subprocess.run([cwebp, "-quiet", "-q", "85", base, "-o", webp], check=True)
        for path in (jpeg, webp):
            # exiftool writes a non-ASCII UserComment with the UNICODE character code.
            subprocess.run([exiftool, "-q", "-overwrite_original", f"-UserComment={EXIF_PARAMETERS}", path],
                           check=True)
    print("make_samples: wrote", ", ".join(sorted(os.listdir(OUT))))


if __name__ == "__main__":
    main()
