def fetch_user(client, user_id, retries):
    attempt = 0
    while attempt < retries:
        response = client.get("/users/" + str(user_id), timeout=10)
        if response.status == 200:
            return response.json()
        attempt += 1
        client.sleep(attempt * 2)
    raise RuntimeError("user fetch failed")
