"""A study: programs x seeds x variants, read from its YAML file and checked whole; with
the optional key `targets`, programs x targets x variants x seeds, each target run by the
programs it names (or the programs of its dimension).

Used by the Snakefile (the plan of jobs) and by tools/run-study (the checks made before
any job starts). Every fault of a study file raises StudyError with a message that names
the key and what is wrong with it.
"""

import decimal
import json
import math
import os
import re
import shlex
import stat
import subprocess

import yaml

SEED_MAX = 4294967295
NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*")
# Options that the study itself gives or that would stop a run from writing its files, and
# --progress, whose lines would join the run's console in its log.
RESERVED_OPTIONS = ("--seed", "--check", "--describe", "--help", "--version", "--record", "--progress")
RESOURCE_KEYS = {"threads", "mem_mb", "runtime", "batch", "priority"}
DEFAULT_RESOURCES = {"threads": 1, "mem_mb": 1000, "runtime": 30, "batch": 1, "priority": 0}
# The per-run analysis, on one thread: its memory (MB) and run time (minutes) on a cluster.
ANALYSIS_KEYS = {"mem_mb", "runtime"}
DEFAULT_ANALYSIS = {"mem_mb": 1500, "runtime": 30}
# sbatch options that the study's own keys set, so that no extra option contradicts them.
SBATCH_SET = {"-c": "resources: threads", "--cpus-per-task": "resources: threads",
              "--mem": "resources: mem_mb", "--mem-per-cpu": "resources: mem_mb",
              "-t": "resources: runtime", "--time": "resources: runtime",
              "-p": "slurm: partition", "--partition": "slurm: partition",
              "-A": "slurm: account", "--account": "slurm: account",
              "-J": "the job names", "--job-name": "the job names",
              "-o": "the job logs", "--output": "the job logs", "-e": "the job logs",
              "--error": "the job logs", "--parsable": "the submission",
              "--wrap": "the submission", "-n": "one task per job", "--ntasks": "one task per job",
              "-N": "one node per job", "--nodes": "one node per job", "--array": "the submission"}
TOP_KEYS = {"study", "results", "layout", "programs", "seeds", "variants", "resources",
            "glibc_tunables", "slurm", "warmup", "targets", "reference", "sweep", "pictures",
            "tail"}
# Which runs' analyses draw their pictures: every run's, or only those of runs that fail a
# check or carry a flag (the runs the report names); the others are drawn on request.
PICTURES = ("all", "flagged")
# Whether the last runs to start on this machine take the cores that no unstarted run will
# need, and the most threads one of them then takes: past eight the planar programs gain
# little (ex4-c3 8.4 s on four threads, 6.7 s on eight; ex4-base 21 and 17 s).
TAIL = ("none", "widen")
TAIL_MAX_THREADS = 8
TARGET_KEYS = {"options", "programs"}
DIMENSIONS = ("line", "plane")
SWEEP_KEYS = {"programs", "settings", "mode", "variants", "targets"}
SWEEP_MODES = ("product", "one-at-a-time")
# The settings a scale does not read, so that sweeping them under it would run the same
# chains under other names: without g no kernel or step of g; a global scale no tail
# factor either; a fixed scale no adaptation at all, so not beta's start; a covariance
# scale neither g, nor the tail factor, nor beta (its own settings, cov_epsilon and
# cov_start or robust_step and robust_exponent, are the program's only under it, as the
# program's description under the variant's options says). (`iterations` still moves a
# fixed scale's chains: the adaptation's uniforms are drawn and discarded.)
G_SETTINGS = ("alpha1", "alpha2", "bn", "height", "width", "eta_exponent")
NO_TAIL_NOR_BETA = G_SETTINGS + ("C", "ggamma", "beta")
IGNORED_BY_SCALE = {"learned": (), "without-g": G_SETTINGS,
                    "global": G_SETTINGS + ("C", "ggamma"),
                    "fixed": NO_TAIL_NOR_BETA,
                    "covariance": NO_TAIL_NOR_BETA,
                    "covariance-robust": NO_TAIL_NOR_BETA}


class StudyError(Exception):
    pass


def program_dimensions(root):
    """The project's programs with their dimensions: programs/list when it exists ('NAME
    line|plane'), else the folders of programs/ (dimension unknown: None)."""
    listing = os.path.join(root, "programs", "list")
    if os.path.exists(listing):
        with open(listing) as f:
            entries = [line.split() for line in f if line.strip() and not line.startswith("#")]
        return {entry[0]: (entry[1] if len(entry) > 1 else None) for entry in entries}
    folder = os.path.join(root, "programs")
    return {name: None for name in sorted(os.listdir(folder))
            if os.path.isdir(os.path.join(folder, name))}


def known_programs(root):
    return list(program_dimensions(root))


def option_tokens(options):
    """A variant's options as (name, value, is_setting) triples: '--name value',
    '--name=value' and a bare '--flag' (value None); '--set NAME=VALUE' becomes
    (NAME, VALUE, True)."""
    triples = []
    k = 0
    while k < len(options):
        token = options[k]
        if not token.startswith("--") or len(token) == 2:
            raise ValueError(f"'{token}' is not an option (options start with --)")
        name, has_value, value = token[2:].partition("=")
        if not has_value:
            if k + 1 < len(options) and not options[k + 1].startswith("--"):
                value = options[k + 1]
                k += 1
            else:
                value = None
        if name == "set":
            if value is None or "=" not in value:
                raise ValueError("'--set' needs NAME=VALUE")
            name, _, value = value.partition("=")
            triples.append((name, value, True))
        else:
            triples.append((name, value, False))
        k += 1
    return triples


def variant_folder(options):
    """The folder name of a variant, the same for the same options in any order: each
    option as 'name-value' (a setting as 'NAME=VALUE', a flag by its name), sorted, joined
    with '_'; no options give 'as-defined'. Characters other than letters, digits and
    '.', '=', '+', '-' become '-'."""
    parts = []
    for name, value, is_setting in option_tokens(options):
        if value is None:
            part = name
        elif is_setting:
            part = f"{name}={value}"
        else:
            part = f"{name}-{value}"
        parts.append(re.sub(r"[^A-Za-z0-9.=+-]", "-", part))
    return "_".join(sorted(parts)) or "as-defined"


def option_list(options, where):
    """A list of program options, each a string, none of them one the study gives."""
    if options is None:
        options = []
    if not isinstance(options, list) or not all(isinstance(o, str) for o in options):
        raise StudyError(f"{where}: a list of program options, each a string")
    for o in options:
        if o.partition("=")[0] in RESERVED_OPTIONS:
            raise StudyError(f"{where}: '{o}' is not a variant's option "
                             "(the study gives the seed and the record, and checks and describes the run itself)")
    try:
        variant_folder(options)
    except ValueError as e:
        raise StudyError(f"{where}: {e}")
    return list(options)


def parse_seeds(value):
    """A list of whole numbers, or a range {from: A, to: B} (both included)."""
    def seed(x, where):
        if isinstance(x, bool) or not isinstance(x, int) or not 0 <= x <= SEED_MAX:
            raise StudyError(f"seeds: {where} {x!r} is not a whole number from 0 to {SEED_MAX}")
        return x
    if isinstance(value, dict):
        if set(value) != {"from", "to"}:
            raise StudyError("seeds: a range is written {from: A, to: B}")
        first, last = seed(value["from"], "from"), seed(value["to"], "to")
        if last < first:
            raise StudyError(f"seeds: the range from {first} to {last} is empty")
        seeds = list(range(first, last + 1))
    elif isinstance(value, list):
        seeds = [seed(x, "entry") for x in value]
    else:
        raise StudyError("seeds: expected a list of whole numbers or {from: A, to: B}")
    if not seeds:
        raise StudyError("seeds: the list is empty")
    seen = set()
    repeated = {s for s in seeds if s in seen or seen.add(s)}
    if repeated:
        raise StudyError(f"seeds: {min(repeated)} is given more than once")
    return seeds


def read_study_file(path):
    """The contents of a study file; a key given twice in one mapping is a fault (YAML
    would keep the last silently). Read by libyaml's parser where it is installed: a
    study of 100000 seeds is read in a fraction of a second, not in seconds."""
    class Loader(getattr(yaml, "CSafeLoader", yaml.SafeLoader)):
        pass

    def mapping(loader, node, deep=False):
        keys = set()
        for key_node, _ in node.value:
            key = loader.construct_object(key_node, deep=deep)
            try:
                if key in keys:
                    raise StudyError(f"the key '{key}' is given more than once (line "
                                     f"{key_node.start_mark.line + 1})")
                keys.add(key)
            except TypeError:  # a key that is not a name: construct_mapping says so
                pass
        return loader.construct_mapping(node, deep)

    Loader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, mapping)
    with open(path) as f:
        return yaml.load(f, Loader=Loader)


def number_text(value):
    """A value as a program reads it and a folder names it: plain decimal digits, no
    exponent and no trailing zeros (31600, 0.00316, 1)."""
    text = format(decimal.Decimal(repr(float(value))), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text or "0"


def sweep_values(setting, value, where):
    """The values of one swept setting as texts: a list of numbers as given, or a range
    {from, to, steps, log} of `steps` values from `from` to `to` (both included), evenly
    spaced (in the logarithm with log: true), each rounded to 3 significant figures."""
    where = f"{where}: {setting}"
    def number(x, what):
        if isinstance(x, bool) or not isinstance(x, (int, float)) or not math.isfinite(x):
            raise StudyError(f"{where}: {what} {x!r} is not a number")
        return x
    if isinstance(value, dict):
        if not {"from", "to", "steps"} <= set(value) or set(value) - {"from", "to", "steps", "log"}:
            raise StudyError(f"{where}: a range is written {{from: A, to: B, steps: N, log: true}}")
        first, last = number(value["from"], "from"), number(value["to"], "to")
        steps, log = value["steps"], value.get("log", False)
        if isinstance(steps, bool) or not isinstance(steps, int) or steps < 2:
            raise StudyError(f"{where}: steps must be a whole number of at least 2")
        if not isinstance(log, bool):
            raise StudyError(f"{where}: log is true or false")
        if not first < last:
            raise StudyError(f"{where}: the range from {first} to {last} is empty")
        if log and first <= 0:
            raise StudyError(f"{where}: a log range starts above 0")
        if log:
            points = [math.exp(math.log(first) + k * (math.log(last) - math.log(first)) / (steps - 1))
                      for k in range(steps)]
        else:
            points = [first + k * (last - first) / (steps - 1) for k in range(steps)]
        texts = [number_text(float(f"{x:.3g}")) for x in points]
    elif isinstance(value, list) and value:
        texts = [number_text(number(x, "entry")) for x in value]
    else:
        raise StudyError(f"{where}: a list of values or a range {{from: A, to: B, steps: N, log: true}}")
    seen = set()
    repeated = [t for t in texts if t in seen or seen.add(t)]
    if repeated:
        raise StudyError(f"{where}: the value {repeated[0]} is given more than once")
    return texts


def runs_with(setting, text):
    """A swept value TEXT is the value of SETTING (its entry of a program's description):
    for a whole number its digits, for a real number the same double."""
    if not isinstance(setting, dict) or "value" not in setting:
        return False
    value = setting["value"]
    if setting.get("whole"):
        return re.fullmatch(r"-?[0-9]+", text) is not None and int(text) == value
    return float(text) == float(value)


def describe(bin_folder, program, options):
    """The settings of PROGRAM --describe OPTIONS, as the program describes them."""
    described = subprocess.run([os.path.join(bin_folder, program), "--describe"] + options,
                               capture_output=True, text=True)
    try:
        settings = json.loads(described.stdout)["settings"]
        if isinstance(settings, dict):
            return settings
    except (ValueError, KeyError, TypeError):
        pass
    raise StudyError(f"{program} {shlex.join(['--describe'] + options)} gave no settings")


def scale_of(options):
    """The scale that a variant's options name, as IGNORED_BY_SCALE knows it."""
    for name, value, _ in option_tokens(options):
        if name == "scale" and value is not None:
            return "fixed" if value.startswith("fixed") else value
    return "learned"


class Study:
    """The checked contents of a study file. `root` is the repository, against which a
    relative results folder is taken."""

    def __init__(self, config, root, source="study"):
        self.source = source
        if not isinstance(config, dict):
            raise StudyError("the file is not a mapping of keys to values")
        unknown = sorted(set(config) - TOP_KEYS)
        if unknown:
            raise StudyError(f"unknown key '{unknown[0]}'; the keys are: {', '.join(sorted(TOP_KEYS))}")
        for key in ("study", "results", "programs", "seeds", "variants"):
            if key not in config:
                raise StudyError(f"the key '{key}' is missing")

        self.name = config["study"]
        if not isinstance(self.name, str) or not NAME.fullmatch(self.name):
            raise StudyError("study: a name of letters, digits, '.', '_' and '-'")
        results = config["results"]
        if not isinstance(results, str) or not results:
            raise StudyError("results: a folder name")
        self.results = os.path.normpath(os.path.join(root, results))
        self.layout = config.get("layout", "nested")
        if self.layout not in ("nested", "flat"):
            raise StudyError("layout: 'nested' (PROGRAM/VARIANT/seed-N) or 'flat' (PROGRAM)")

        programs = config["programs"]
        if not isinstance(programs, list) or not programs:
            raise StudyError("programs: a list of one or more program names")
        known = known_programs(root)
        seen = set()
        for p in programs:
            if p not in known:
                raise StudyError(f"programs: unknown program '{p}'; the programs are: {' '.join(known)}")
            if p in seen:
                raise StudyError(f"programs: '{p}' is given more than once")
            seen.add(p)
        self.programs = programs
        self.seeds = parse_seeds(config["seeds"])

        variants = config["variants"]
        if not isinstance(variants, dict) or not variants:
            raise StudyError("variants: a mapping of names to lists of program options")
        self.variants = {}
        self.folder_of = {}
        for name, options in variants.items():
            if not isinstance(name, str) or not NAME.fullmatch(name):
                raise StudyError(f"variants: '{name}' is not a name of letters, digits, '.', '_' and '-'")
            options = option_list(options, f"variants: {name}")
            folder = variant_folder(options)
            clash = [n for n, f in self.folder_of.items() if f == folder]
            if clash:
                raise StudyError(f"variants: {name} and {clash[0]} have the same options")
            self.variants[name] = list(options)
            self.folder_of[name] = folder
        # the variant every other is paired with in the ranking: the study's, else the
        # experiment as defined (the variant without options), else the first
        self.reference = config.get("reference")
        if self.reference is None:
            self.reference = next((n for n, o in self.variants.items() if not o),
                                  next(iter(self.variants)))
        elif not isinstance(self.reference, str) or self.reference not in self.variants:
            raise StudyError(f"reference: '{self.reference}' is not a variant of the study; "
                             f"the variants are: {', '.join(self.variants)}")
        self.targets = self._parse_targets(config.get("targets"), program_dimensions(root))
        self._parse_sweep(config.get("sweep"))
        if self.layout == "flat" and (len(self.variants) != 1 or len(self.seeds) != 1
                                      or self.targets is not None):
            raise StudyError("layout: flat holds one run per program: one variant, one seed "
                             "and no targets")

        resources = config.get("resources", {}) or {}
        if not isinstance(resources, dict):
            raise StudyError("resources: a mapping of program names (or 'default') to settings")
        for key, entry in resources.items():
            if key not in ("default", "analysis") and key not in known:
                raise StudyError(f"resources: unknown program '{key}'")
            keys = ANALYSIS_KEYS if key == "analysis" else RESOURCE_KEYS
            if not isinstance(entry, dict) or set(entry) - keys:
                raise StudyError(f"resources: {key}: a mapping with keys among "
                                 f"{', '.join(sorted(keys))}")
            for setting, value in entry.items():
                least = 0 if setting == "priority" else 1
                if isinstance(value, bool) or not isinstance(value, int) or value < least:
                    raise StudyError(f"resources: {key}: {setting} must be a whole number of "
                                     f"at least {least}")
        self._resources = resources

        self.warmup = config.get("warmup")
        if self.warmup is not None and (isinstance(self.warmup, bool) or
                                        not isinstance(self.warmup, int) or self.warmup < 0):
            raise StudyError("warmup: the states each chain's analysis drops, a whole number "
                             "of at least 0 (leave it out for a tenth of the chain)")
        self.pictures = config.get("pictures", "all")
        if self.pictures not in PICTURES:
            raise StudyError("pictures: 'all' (every run's pictures) or 'flagged' (those of runs "
                             "that fail a check or carry a flag)")
        self.tail = config.get("tail", "none")
        if self.tail not in TAIL:
            raise StudyError("tail: 'none' (every run on its own threads) or 'widen' (the last "
                             "runs to start take the cores no other run will need)")
        self.glibc_tunables = config.get("glibc_tunables", "") or ""
        if not isinstance(self.glibc_tunables, str):
            raise StudyError("glibc_tunables: a string, the value of GLIBC_TUNABLES for every job")
        slurm = config.get("slurm", {}) or {}
        if not isinstance(slurm, dict) or set(slurm) - {"partition", "account", "options"}:
            raise StudyError("slurm: a mapping with keys partition, account and options")
        self.partition = str(slurm.get("partition", "") or "")
        self.account = str(slurm.get("account", "") or "")
        self.sbatch_options = slurm.get("options", []) or []
        if not isinstance(self.sbatch_options, list) or \
                not all(isinstance(o, str) for o in self.sbatch_options):
            raise StudyError("slurm: options: a list of sbatch options, e.g. [--qos=long]")
        problem = sbatch_option_problem(self.sbatch_options)
        if problem:
            raise StudyError(f"slurm: options: {problem}")

    def _parse_targets(self, targets, dimensions):
        """None without the key; else each target's options and the study's programs that
        run it, in the study file's order. A run's options are its target's, then its
        variant's, so its folder is the canonical name of both together; two runs of one
        program never share a folder."""
        if targets is None:
            return None
        if not isinstance(targets, dict) or not targets:
            raise StudyError("targets: a mapping of names to {options: [...], programs: [...]}")
        parsed = {}
        for name, entry in targets.items():
            where = f"targets: {name}"
            if not isinstance(name, str) or not NAME.fullmatch(name):
                raise StudyError(f"targets: '{name}' is not a name of letters, digits, '.', '_' and '-'")
            if not isinstance(entry, dict) or set(entry) - TARGET_KEYS or "options" not in entry:
                raise StudyError(f"{where}: a mapping with options (a list of program options) "
                                 "and, optionally, programs (a list of the study's programs, "
                                 "or line or plane)")
            options = option_list(entry["options"], where)
            chosen = entry.get("programs", self.programs)
            if chosen in DIMENSIONS:
                chosen = [p for p in self.programs if dimensions.get(p) == chosen]
                if not chosen:
                    raise StudyError(f"{where}: no program of the study is of dimension "
                                     f"'{entry['programs']}'")
            if not isinstance(chosen, list) or not chosen:
                raise StudyError(f"{where}: programs: a list of the study's programs, or "
                                 "line or plane")
            for p in chosen:
                if p not in self.programs:
                    raise StudyError(f"{where}: programs: '{p}' is not a program of the study")
                if chosen.count(p) > 1:
                    raise StudyError(f"{where}: programs: '{p}' is given more than once")
            parsed[name] = {"options": options, "programs": [p for p in self.programs if p in chosen]}
        for p in self.programs:
            if not any(p in entry["programs"] for entry in parsed.values()):
                raise StudyError(f"targets: no target is run by program '{p}'")
            seen = {}
            for target, entry in parsed.items():
                if p not in entry["programs"]:
                    continue
                for variant, options in self.variants.items():
                    folder = variant_folder(entry["options"] + options)
                    if folder in seen:
                        raise StudyError(f"targets: {target} with variant {variant} has the same "
                                         f"options as {seen[folder][0]} with variant "
                                         f"{seen[folder][1]} ({folder}) for program '{p}'")
                    seen[folder] = (target, variant)
        return parsed

    def _parse_sweep(self, sweep):
        """The runs of the key `sweep`: a list of entries, each sweeping one or more settings
        of its programs (`all`, the default, or a list) over the targets it names (default:
        every target the program runs), as the product of their values or one setting at a
        time with the others as defined, under each variant it names (default: the
        variant without options, the learned scale as defined). Each swept run is a variant
        of its own, named VARIANT:NAME=VALUE[,NAME=VALUE], whose options are the variant's
        and a --set per swept value. Whether each program has the setting and takes the
        value is for the program to say (tools/run-study asks it, under each variant's
        options: swept_settings[program] maps a variant to the settings swept under it)."""
        self.sweep_options = {}   # swept run's variant name -> its options
        self.sweep_of = {}        # swept run's variant name -> (settings, values), ','-joined
        self.sweep_base = {}      # swept run's variant name -> the variant it is swept under
        self.sweep_cells = {p: [] for p in self.programs}
        self.swept_settings = {p: {} for p in self.programs}
        self.taken = {}           # (program, target, swept run) -> the variant whose runs it is
        if sweep is None:
            return
        if self.layout == "flat":
            raise StudyError("layout: flat holds one run per program: no sweep")
        if isinstance(sweep, dict):
            sweep = [sweep]
        if not isinstance(sweep, list) or not sweep:
            raise StudyError("sweep: an entry {programs, settings, mode, variants, targets} "
                             "or a list of them")
        plain = [n for n, o in self.variants.items() if not o]
        for k, item in enumerate(sweep, 1):
            where = "sweep" if len(sweep) == 1 else f"sweep: entry {k}"
            if not isinstance(item, dict) or "settings" not in item or set(item) - SWEEP_KEYS:
                raise StudyError(f"{where}: a mapping with settings and, optionally, programs, "
                                 "mode, variants and targets")
            programs = item.get("programs", "all")
            programs = self.programs if programs == "all" else programs
            if not isinstance(programs, list) or not programs or \
                    any(p not in self.programs for p in programs):
                raise StudyError(f"{where}: programs: all, or a list of the study's programs")
            settings = item["settings"]
            if not isinstance(settings, dict) or not settings:
                raise StudyError(f"{where}: settings: a mapping of setting names to values")
            values = {}
            for name, value in settings.items():
                if not isinstance(name, str) or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
                    raise StudyError(f"{where}: settings: '{name}' is not a setting's name")
                values[name] = sweep_values(name, value, f"{where}: settings")
            mode = item.get("mode", "product")
            if mode not in SWEEP_MODES:
                raise StudyError(f"{where}: mode: product or one-at-a-time")
            if mode == "product":
                combinations = [[]]
                for name, texts in values.items():
                    combinations = [c + [(name, t)] for c in combinations for t in texts]
            else:
                combinations = [[(name, t)] for name, texts in values.items() for t in texts]
            variants = item.get("variants", plain[:1] or ["learned"])
            if not isinstance(variants, list) or not variants:
                raise StudyError(f"{where}: variants: a list of the study's variants")
            for variant in variants:
                if variant not in self.variants and not (variant == "learned" and not plain):
                    raise StudyError(f"{where}: variants: '{variant}' is not a variant of the study")
                scale = scale_of(self.variants.get(variant, []))
                ignored = [n for n in values if n in IGNORED_BY_SCALE.get(scale, ())]
                if ignored:
                    raise StudyError(f"{where}: variant '{variant}' runs the {scale} scale, "
                                     f"which does not read {ignored[0]}: sweep it under a "
                                     "variant that does")
            chosen_targets = item.get("targets")
            if chosen_targets is not None and (self.targets is None or not isinstance(chosen_targets, list)
                                               or any(t not in self.targets for t in chosen_targets)):
                raise StudyError(f"{where}: targets: a list of the study's targets")
            for program in programs:
                targets = [t for t, _ in self._base_cells(program)]
                targets = [t for t in dict.fromkeys(targets)
                           if chosen_targets is None or t in chosen_targets]
                if not targets:
                    raise StudyError(f"{where}: program '{program}' runs none of the targets named")
                for variant in variants:
                    swept = self.swept_settings[program].setdefault(variant, [])
                    swept += [n for n in values if n not in swept]
                    for combination in combinations:
                        name = variant + ":" + ",".join(f"{n}={t}" for n, t in combination)
                        self.sweep_options[name] = self.variants.get(variant, []) + [
                            o for n, t in combination for o in ("--set", f"{n}={t}")]
                        self.sweep_of[name] = (",".join(n for n, _ in combination),
                                               ",".join(t for _, t in combination))
                        self.sweep_base[name] = variant
                        self.sweep_cells[program] += [(t, name) for t in targets]
        for program in self.programs:
            seen = {}
            for target, variant in self.planned_cells(program):
                folder = self.folder(target, variant)
                if folder in seen:
                    first = seen[folder]
                    what = "a value given twice" if variant == first[1] else \
                        f"the same run as {first[1]}"
                    raise StudyError(f"sweep: {variant}"
                                     + (f" on target {target}" if target else "")
                                     + f" for program '{program}' is {what} ({folder})")
                seen[folder] = (target, variant)

    def _base_cells(self, program):
        if self.targets is None:
            return [(None, v) for v in self.variants]
        return [(t, v) for t, entry in self.targets.items() if program in entry["programs"]
                for v in self.variants]

    def take_defined(self, describe):
        """Marks each swept run whose every swept value is the one its variant runs with as
        taken from that variant's runs, where the variant is one of the study's: the same
        options to the program, so the same chains, which run once. describe(program,
        options) is the program's settings as its --describe gives them under those options
        (a target's and the variant's: a target may define its own). A value is the
        variant's as the program reads it: a whole number's digits exactly, a real number
        parsed as the same double."""
        described = {}
        for program in self.programs:
            for target, name in self.sweep_cells[program]:
                base = self.sweep_base[name]
                if base not in self.variants:
                    continue
                options = tuple(self.options(target, base))
                if (program, options) not in described:
                    described[(program, options)] = describe(program, list(options))
                settings = described[(program, options)]
                pairs = zip(self.sweep_of[name][0].split(","), self.sweep_of[name][1].split(","))
                if all(runs_with(settings.get(setting), text) for setting, text in pairs):
                    self.taken[(program, target, name)] = base

    def taken_from(self, program, target, variant):
        """The variant whose runs a swept run takes, or None for a run of its own."""
        return self.taken.get((program, target, variant))

    def planned_cells(self, program):
        """The (target, variant) pairs of a program's plan, target None in a study without
        targets: each target's variants, then the swept runs, those taken from a variant's
        runs too."""
        return self._base_cells(program) + self.sweep_cells[program]

    def cells(self, program):
        """The (target, variant) pairs a program runs: its plan's, but for the swept runs
        taken from a variant's runs."""
        return [(t, v) for t, v in self.planned_cells(program)
                if self.taken_from(program, t, v) is None]

    def options(self, target, variant):
        """A run's options: its target's, then its variant's."""
        return (self.targets[target]["options"] if target is not None else []) + \
            (self.sweep_options[variant] if variant in self.sweep_options else self.variants[variant])

    def folder(self, target, variant):
        """The folder name of a (target, variant) pair: the variant's own without targets."""
        if target is None and variant in self.folder_of:
            return self.folder_of[variant]
        return variant_folder(self.options(target, variant))

    def resources(self, program):
        merged = dict(DEFAULT_RESOURCES)
        merged.update(self._resources.get("default", {}))
        merged.update(self._resources.get(program, {}))
        return merged

    def analysis_resources(self):
        return dict(DEFAULT_ANALYSIS, **self._resources.get("analysis", {}))

    def run_folder(self, program, variant_folder_name, seed):
        """A run's folder, relative to the results folder."""
        if self.layout == "flat":
            return program
        return f"{program}/{variant_folder_name}/seed-{seed}"

    def runs(self):
        """Every planned run as (program, target name or None, variant name, seed), in the
        study file's order."""
        return [(p, t, v, s) for p in self.programs for t, v in self.cells(p)
                for s in self.seeds]

    def run_folders(self):
        return [self.run_folder(p, self.folder(t, v), s) for p, t, v, s in self.runs()]

    def identity(self):
        """What study.json records of the study that owns a results folder."""
        identity = {"study": self.name,
                    "variants": {name: {"options": self.variants[name], "folder": self.folder_of[name]}
                                 for name in self.variants},
                    "layout": self.layout}
        if self.targets is not None:
            identity["targets"] = self.targets
        if self.sweep_options:
            identity["sweep"] = {name: {"options": options, "setting": self.sweep_of[name][0],
                                        "value": self.sweep_of[name][1]}
                                 for name, options in self.sweep_options.items()}
        return identity


def sbatch_option_problem(options):
    """What is wrong with extra sbatch options, or None: each is an option (--NAME=VALUE or
    a flag, a value joined by '='), none of those the study sets by its own keys."""
    for option in options:
        name = option.partition("=")[0]
        if not option.startswith("-") or option == "-" or " " in name:
            return f"'{option}' is not an option: give each as --NAME=VALUE"
        if name in SBATCH_SET or (name[:2] in SBATCH_SET and not name.startswith("--")):
            return f"'{option}' is set by {SBATCH_SET.get(name, SBATCH_SET.get(name[:2]))}"
    return None


def read_owner(results):
    """The study named by a results folder's study.json, or None without one; a
    study.json that is not a file of the study's (a link, say), or not one that names a
    study, is a fault."""
    path = os.path.join(results, "study.json")
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return None
    if not stat.S_ISREG(mode):
        raise StudyError(f"{path} is not a file a study wrote (a link or a folder)")
    try:
        with open(path) as f:
            owner = json.load(f).get("study")
    except (OSError, ValueError, AttributeError):
        owner = None
    if not isinstance(owner, str):
        raise StudyError(f"{path} does not name the study that owns the folder")
    return owner
