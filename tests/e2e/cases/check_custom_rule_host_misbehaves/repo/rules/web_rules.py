import subprocess

from quorv.rules import Finding, rule


@rule("XWEB001", "Every file is counted.")
def counted(context):
    # A helper in a session of its own, holding the host's standard error.
    helper = subprocess.Popen(["sleep", "30"], start_new_session=True)
    (context.root / "helper.pid").write_text(str(helper.pid))
    return [Finding(file["path"], line=1) for file in context.facts["files"]]
