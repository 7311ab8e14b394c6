from app.domain.main import _run
