from app.domain.main import _gone
