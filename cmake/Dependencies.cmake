# External packages of OrlimRuntime, all from Debian (scripts/install-deps).
