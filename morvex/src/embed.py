# The embedding script of morvex: reads {"texts": [...]} on standard input and prints
# {"embeddings": [[...], ...]}, one unit-length sentence embedding per text, in order.
# Written into the per-user cache directory and run with python3 by morvex itself.
# Needs numpy, onnxruntime and tokenizers; huggingface_hub only to download the model once.
import json
import os
import sys

REPOSITORY = "Qdrant/all-MiniLM-L6-v2-onnx"
REVISION = "5f1b8cd78bc4fb444dd171e59b18f3a3af89a079"
MODEL_DIR = os.path.join(os.path.expanduser("~"), ".cache", "morvex", "models", "all-MiniLM-L6-v2-onnx")
MAX_TOKENS = 256


def model_files():
    model = os.path.join(MODEL_DIR, "model.onnx")
    tokenizer = os.path.join(MODEL_DIR, "tokenizer.json")
    if not (os.path.isfile(model) and os.path.isfile(tokenizer)):
        from huggingface_hub import hf_hub_download

        os.makedirs(MODEL_DIR, exist_ok=True)
        for name in ("model.onnx", "tokenizer.json"):
            hf_hub_download(repo_id=REPOSITORY, filename=name, revision=REVISION, local_dir=MODEL_DIR)
    return model, tokenizer


def main():
    import numpy as np

    model_path, tokenizer_path = model_files()
    import onnxruntime
    from tokenizers import Tokenizer

    tokenizer = Tokenizer.from_file(tokenizer_path)
    tokenizer.enable_padding(pad_id=0, pad_token="[PAD]", length=MAX_TOKENS)
    tokenizer.enable_truncation(max_length=MAX_TOKENS)
    session = onnxruntime.InferenceSession(model_path, providers=["CPUExecutionProvider"])

    texts = json.loads(sys.stdin.read())["texts"]
    if not texts:
        json.dump({"embeddings": []}, sys.stdout)
        return
    encodings = tokenizer.encode_batch(texts)
    ids = np.array([e.ids for e in encodings], dtype=np.int64)
    mask = np.array([e.attention_mask for e in encodings], dtype=np.int64)
    token_types = np.zeros_like(ids)
    hidden = session.run(None, {"input_ids": ids, "attention_mask": mask, "token_type_ids": token_types})[0]

    weights = mask[:, :, None].astype(hidden.dtype)
    pooled = (hidden * weights).sum(axis=1) / np.clip(weights.sum(axis=1), 1e-9, None)
    norms = np.clip(np.linalg.norm(pooled, axis=1, keepdims=True), 1e-9, None)
    json.dump({"embeddings": (pooled / norms).tolist()}, sys.stdout)


def watched_paths():
    # Where an installed module or a downloaded model would appear: morvex remembers their
    # state and starts this interpreter again only when one of them changes.
    import site

    here = os.path.dirname(os.path.abspath(__file__))
    paths = [os.path.abspath(p) for p in sys.path if p and os.path.abspath(p) != here]
    paths.append(site.getusersitepackages())
    paths.append(MODEL_DIR)
    return paths


try:
    main()
except ModuleNotFoundError as missing:
    # Said by morvex in one line, with the interpreter and how to turn embeddings off.
    json.dump(
        {
            "missing_module": missing.name or str(missing),
            "executable": os.path.realpath(sys.executable),
            "watched": watched_paths(),
        },
        sys.stdout,
    )
